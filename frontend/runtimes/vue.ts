// Vue and its single-file-component compiler for the preview of "Vue + Tailwind".
import * as Vue from 'vue';
import { compileScript, compileStyle, compileTemplate, parse, rewriteDefault } from 'vue/compiler-sfc';

const FILE = 'Component.vue';
const ID = 'nw-preview';
// What a scoped style's rules and the template's elements are marked with.
const SCOPE = `data-v-${ID}`;

function styles(css: string) {
  if (css === '') return;
  const style = document.createElement('style');
  style.textContent = css;
  document.head.appendChild(style);
}

function compile(source: string): { code: string } {
  const { descriptor, errors } = parse(source, { filename: FILE });
  if (errors.length > 0) throw errors[0];
  const scoped = descriptor.styles.some((style) => style.scoped);
  styles(
    descriptor.styles
      .map((style) => compileStyle({ source: style.content, filename: FILE, id: SCOPE, scoped: style.scoped }).code)
      .join('\n'),
  );
  const ending = `${scoped ? `__component.__scopeId = ${JSON.stringify(SCOPE)};\n` : ''}export default __component;`;
  if (descriptor.scriptSetup) {
    const script = compileScript(descriptor, { id: ID, inlineTemplate: true });
    return { code: `${rewriteDefault(script.content, '__component')}\n${ending}` };
  }
  const script = descriptor.script ? rewriteDefault(descriptor.script.content, '__component') : 'const __component = {};';
  if (!descriptor.template) return { code: `${script}\n${ending}` };
  const template = compileTemplate({ source: descriptor.template.content, filename: FILE, id: ID, scoped });
  if (template.errors.length > 0) {
    const error = template.errors[0];
    if (typeof error === 'string') throw new Error(error);
    // Template lines count from the template's content; the file's line is what the user reads.
    const line = (error.loc?.start.line ?? 1) + descriptor.template.loc.start.line - 1;
    throw Object.assign(new Error(error.message), { loc: { line } });
  }
  return { code: `${script}\n${template.code}\n__component.render = render;\n${ending}` };
}

window.nwStack = {
  modules: { vue: Vue },
  compile,
  mount(component, target) {
    Vue.createApp(component as Vue.Component).mount(target);
  },
};
