// Svelte's compiler and runtime for the preview of "Svelte + Tailwind".
import * as Svelte from 'svelte';
import { compile } from 'svelte/compiler';
import * as SvelteInternal from 'svelte/internal';
import * as SvelteStore from 'svelte/store';
import * as SvelteTransition from 'svelte/transition';

window.nwStack = {
  modules: {
    svelte: Svelte,
    'svelte/internal': SvelteInternal,
    'svelte/internal/disclose-version': {},
    'svelte/store': SvelteStore,
    'svelte/transition': SvelteTransition,
  },
  compile: (source) => ({ code: compile(source, { filename: 'Component.svelte', css: 'injected' }).js.code }),
  mount(component, target) {
    const Component = component as new (options: { target: HTMLElement }) => unknown;
    new Component({ target });
  },
};
