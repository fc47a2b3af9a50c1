// Vue and its single-file-component compiler for the preview of "Vue + Tailwind".
import * as Vue from 'vue';
import { compileScript, compileTemplate, parse, rewriteDefault } from 'vue/compiler-sfc';

const FILE = 'Component.vue';
const ID = 'nw-preview';

function styles(css: string) {
  if (css === '') return;
  const style = document.createElement('style');
  style.textContent = css;
  document.head.appendChild(style);
}

function compile(source: string): { code: string } {
  const { descriptor, errors } = parse(source, { filename: FILE });
  if (errors.length > 0) throw errors[0];
  styles(descriptor.styles.map((style) => style.content).join('\n'));
  if (descriptor.scriptSetup) {
    const script = compileScript(descriptor, { id: ID, inlineTemplate: true });
    return { code: script.content };
  }
  const script = descriptor.script ? rewriteDefault(descriptor.script.content, '__component') : 'const __component = {};';
  if (!descriptor.template) return { code: `${script}\nexport default __component;` };
  const template = compileTemplate({ source: descriptor.template.content, filename: FILE, id: ID });
  if (template.errors.length > 0) {
    const error = template.errors[0];
    if (typeof error === 'string') throw new Error(error);
    // Template lines count from the template's content; the file's line is what the user reads.
    const line = (error.loc?.start.line ?? 1) + descriptor.template.loc.start.line - 1;
    throw Object.assign(new Error(error.message), { loc: { line } });
  }
  return { code: `${script}\n${template.code}\n__component.render = render;\nexport default __component;` };
}

window.nwStack = {
  modules: { vue: Vue },
  compile,
  mount(component, target) {
    Vue.createApp(component as Vue.Component).mount(target);
  },
};
