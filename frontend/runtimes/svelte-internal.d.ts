// svelte/internal is what Svelte's compiled components import; the package ships no types for it.
declare module 'svelte/internal';
