// The component stacks' loader, served to the preview's and the renderer's documents only (never
// to the app's page). The document sets `nwSource` to the component's code and calls `nwMount`;
// the stack's runtime (react.ts, vue.ts, svelte.ts), loaded before it, set `nwStack`. The code is
// compiled, its imports are answered from the runtime's modules, and the component is mounted in
// #root. A failure shows as a notice in the page, never as a blank page.
import { transform, type Transform } from 'sucrase';

export interface StackRuntime {
  /** What the compiled code may import, by module name. */
  modules: Record<string, unknown>;
  /** The component's code as an ES module, and what sucrase should transform besides imports. */
  compile(source: string): { code: string; transforms?: Transform[] };
  mount(component: unknown, target: HTMLElement): void;
}

type Factory = (require: (name: string) => unknown, exports: Record<string, unknown>, module: unknown) => void;

declare global {
  interface Window {
    nwStack?: StackRuntime;
    nwSource?: string;
    nwDefine?: (factory: Factory) => void;
    nwMount?: () => void;
  }
}

/** The line a compiler's error names, from the forms sucrase, Vue and Svelte use. */
export function errorLine(error: unknown): number | null {
  const value = error as { loc?: { line?: number; start?: { line?: number } }; start?: { line?: number } } | null;
  const line = value?.loc?.line ?? value?.loc?.start?.line ?? value?.start?.line;
  if (typeof line === 'number') return line;
  const found = /\((\d+):\d+\)/.exec(String((error as Error | null)?.message ?? error));
  return found ? Number(found[1]) : null;
}

function firstLine(error: unknown): string {
  const text = String((error as Error | null)?.message ?? error);
  return text.split('\n')[0].replace(/\s*\(\d+:\d+\)\s*$/, '');
}

/** Puts the notice in place of the component. */
function showNotice(heading: string, detail: string) {
  const notice = document.createElement('div');
  notice.id = 'nw-component-error';
  notice.setAttribute('role', 'alert');
  notice.style.cssText =
    'font:14px/1.5 system-ui,sans-serif;margin:16px;padding:12px 16px;border:1px solid #b91c1c;' +
    'border-radius:6px;background:#fef2f2;color:#7f1d1d;white-space:pre-wrap';
  const title = document.createElement('strong');
  title.textContent = heading;
  notice.append(title, document.createElement('br'), detail);
  document.body.replaceChildren(notice);
}

function compileError(error: unknown) {
  const line = errorLine(error);
  showNotice('The component could not be compiled', `${line === null ? '' : `Line ${line}: `}${firstLine(error)}`);
}

function toCommonJs(code: string, transforms: Transform[] = []): string {
  return transform(code, { transforms: ['imports', ...transforms], jsxRuntime: 'automatic', production: true }).code;
}

/**
 * Some of sucrase's errors (in JSX tags, for one) name no position. The line is then the first
 * whose prefix of the code fails with the same message: a later fault cannot show before it.
 */
function withLine(error: unknown, code: string, transforms?: Transform[]): unknown {
  if (errorLine(error) !== null) return error;
  const message = firstLine(error);
  const lines = code.split('\n');
  for (let count = 1; count <= lines.length; count += 1) {
    try {
      toCommonJs(lines.slice(0, count).join('\n'), transforms);
    } catch (prefixError) {
      if (firstLine(prefixError) === message) return { message, loc: { line: count } };
    }
  }
  return error;
}

function run(code: string, stack: StackRuntime): Record<string, unknown> | null {
  const module = { exports: {} as Record<string, unknown> };
  const require = (name: string) => {
    if (name in stack.modules) return stack.modules[name];
    throw new Error(`The preview cannot import "${name}"`);
  };
  let failure: unknown = null;
  const onError = (event: ErrorEvent) => {
    failure = event.error ?? event.message;
  };
  window.nwDefine = (factory) => factory(require, module.exports, module);
  window.addEventListener('error', onError);
  // An inline script, which the preview's policy allows, rather than eval, which it does not.
  const script = document.createElement('script');
  script.textContent = `window.nwDefine(function (require, exports, module) {\n${code}\n});`;
  document.head.appendChild(script);
  script.remove();
  window.removeEventListener('error', onError);
  if (failure !== null) {
    showNotice('The component failed while it was loaded', firstLine(failure));
    return null;
  }
  return module.exports;
}

window.nwMount = () => {
  const stack = window.nwStack;
  if (!stack) return showNotice('The component could not be shown', 'its runtime is missing');
  let compiled: ReturnType<StackRuntime['compile']>;
  let code: string;
  try {
    compiled = stack.compile(window.nwSource ?? '');
  } catch (error) {
    return compileError(error);
  }
  try {
    code = toCommonJs(compiled.code, compiled.transforms);
  } catch (error) {
    return compileError(withLine(error, compiled.code, compiled.transforms));
  }
  const exports = run(code, stack);
  if (exports === null) return undefined;
  if (exports.default === undefined) {
    return showNotice('The component could not be shown', 'The code has no default export');
  }
  const root = document.getElementById('root') ?? document.body;
  try {
    stack.mount(exports.default, root);
  } catch (error) {
    showNotice('The component failed while it was shown', firstLine(error));
  }
  return undefined;
};
