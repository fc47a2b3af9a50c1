// The page's lint gate (scripts/check.sh lint): typescript-eslint's recommended rules, the React
// hooks rules (the hooks' order, their dependencies, no refs read or state set during render) and
// import/no-cycle, since a cycle between modules makes their start-up order depend on who
// imports first.
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['node_modules/', 'dist/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    languageOptions: { globals: { ...globals.browser } },
    // The TypeScript parser and extensions for the import rules, which read the imported files.
    settings: importPlugin.flatConfigs.typescript.settings,
    rules: {
      ...reactHooks.configs.flat.recommended.rules,
      'react-hooks/exhaustive-deps': 'error',
      // Says only that the React Compiler (not used here) skips a component that uses a library such
      // as @tanstack/react-virtual; nothing to mend.
      'react-hooks/incompatible-library': 'off',
      'import/no-cycle': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['**/*.{js,mjs}', 'vite.config.ts', 'tests/**'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
