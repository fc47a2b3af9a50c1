// The walk's model of what the user did: which screenshots exist, which numbered answer was asked
// for which screenshot, what the user kept, and what the window should show after each step.
// Pure: the test reads the window and the folders and hands them to the checks here.

// A small seeded generator (mulberry32), so a walk can be replayed from its seed.
export function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (items) => items[Math.floor(next() * items.length)],
  };
}

// How often each step is taken where it can be.
export const STEP_WEIGHTS = {
  capture: 7,
  clickWindow: 3,
  switchScreenshot: 14,
  generate: 12,
  stopMidStream: 5,
  lateReply: 5,
  edit: 8,
  undo: 5,
  refine: 5,
  keep: 6,
  discard: 5,
  restoreVersion: 5,
  copy: 3,
  exportPage: 3,
  changeSettings: 2,
  restart: 2,
  wait: 3,
};

const ANSWER = /data-answer="(\d+)"/g;

export function answersIn(markup) {
  return [...(markup ?? '').matchAll(ANSWER)].map((m) => Number(m[1]));
}

export class WalkModel {
  constructor() {
    this.owner = new Map(); // answer number -> screenshot path it was asked for
    this.kept = new Map(); // screenshot path -> markups the user kept (answers, kept refinements, edits)
    this.discarded = new Map(); // screenshot path -> refined markups the user discarded
    this.stops = new Set(); // answers the user stopped mid-stream: never kept
    this.expectedView = null; // the screenshot the window must show, when the last step decides it
    // The code the editor must show, when the last step decides it; a list: one of these (an
    // answer still streaming for the screenshot the user came back to may land and take its place).
    this.expectedEditor = null;
    this.stretchBase = null; // the code the editor showed when the current editing stretch began
    this.imageSize = null; // the last image size saved in the settings
    this.provoked = false; // the last step may show an error notice
  }

  ask(answer, path) {
    this.owner.set(answer, path);
  }

  keep(path, markup) {
    if (!this.kept.has(path)) this.kept.set(path, new Set());
    this.kept.get(path).add(markup);
  }

  stopped(path, answer) {
    this.ask(answer, path);
    this.stops.add(answer);
  }

  discard(path, markup) {
    if (!this.discarded.has(path)) this.discarded.set(path, new Set());
    this.discarded.get(path).add(markup);
  }

  // The steps that make sense on what the window shows now.
  possibleSteps(screen, shots) {
    const steps = ['capture', 'clickWindow', 'wait', 'changeSettings', 'restart'];
    if (shots.length > 0) steps.push('switchScreenshot');
    if (screen.panel === 'screenshot-preview' && screen.picture) steps.push('generate', 'stopMidStream', 'lateReply');
    if (screen.panel === 'present-notes' && !screen.generating && screen.picture && screen.editor !== null) {
      if (screen.candidate) steps.push('keep', 'discard');
      else {
        steps.push('edit', 'undo');
        if (screen.editor) steps.push('refine', 'copy', 'exportPage');
        if (screen.versions.length > 1) steps.push('restoreVersion');
      }
    }
    return steps;
  }

  chooseStep(random, screen, shots) {
    const steps = this.possibleSteps(screen, shots);
    const total = steps.reduce((sum, step) => sum + STEP_WEIGHTS[step], 0);
    let roll = random.next() * total;
    for (const step of steps) {
      roll -= STEP_WEIGHTS[step];
      if (roll < 0) return step;
    }
    return steps.at(-1);
  }

  // What the folders hold against what the user did. `disk` maps each screenshot path to
  // {result: text or null, versions: {current, versions: [{id, markup}]} or null}.
  diskFaults(disk) {
    const faults = [];
    for (const [path, { result, versions }] of disk) {
      if (result === '') faults.push(`${path}: an empty result was saved`);
      if (versions) {
        const current = versions.versions.find((v) => v.id === versions.current);
        if (!current) faults.push(`${path}: the current version ${versions.current} is not among the versions`);
        else if (result !== null && current.markup !== result) faults.push(`${path}: the result file is not the current version`);
        for (const version of versions.versions) {
          if (version.markup === '') faults.push(`${path}: version ${version.id} is empty`);
          for (const answer of answersIn(version.markup)) {
            const asked = this.owner.get(answer);
            if (asked !== undefined && asked !== path) faults.push(`${path}: version ${version.id} holds answer ${answer}, asked for ${asked}`);
            if (this.stops.has(answer)) faults.push(`${path}: version ${version.id} holds answer ${answer}, stopped mid-stream`);
          }
        }
      }
      const markups = new Set((versions?.versions ?? []).map((v) => v.markup));
      if (result !== null && !versions) markups.add(result);
      for (const kept of this.kept.get(path) ?? []) {
        if (!markups.has(kept)) faults.push(`${path}: a kept version is gone: ${JSON.stringify(kept.slice(0, 80))}`);
      }
      for (const gone of this.discarded.get(path) ?? []) {
        if (result === gone && !(this.kept.get(path)?.has(gone))) faults.push(`${path}: a discarded refinement was saved as the result`);
      }
    }
    for (const path of this.kept.keys()) {
      if (!disk.has(path)) faults.push(`${path}: kept work, but the screenshot's files are gone`);
    }
    return faults;
  }

  // What the window shows against what it must: one screenshot at a time, the code of that
  // screenshot only, the step's own outcome, and no error unless the step provoked one.
  screenFaults(screen, disk) {
    const faults = [];
    // The export's notice says where the page went, Stop's that the user stopped: not failures.
    if (screen.notice && !/^(Exported to |Stopped$)/.test(screen.notice) && !this.provoked) faults.push(`an error notice: ${screen.notice}`);
    if (screen.pictures.length > 1) faults.push(`pictures of ${screen.pictures.length} screenshots at once: ${screen.pictures.join(', ')}`);
    const shown = screen.picture;
    if (this.expectedView !== null && shown !== this.expectedView) faults.push(`shows ${shown}, expected ${this.expectedView}`);
    if (screen.panel === 'present-notes') {
      for (const answer of answersIn(screen.editor)) {
        const asked = this.owner.get(answer);
        if (asked !== undefined && asked !== shown) faults.push(`the editor shows answer ${answer} of ${asked} beside ${shown}`);
      }
      const allowed = this.expectedEditor === null ? null : [this.expectedEditor].flat();
      if (allowed !== null && !screen.generating && !allowed.includes(screen.editor)) {
        faults.push(`the editor shows ${JSON.stringify(screen.editor?.slice(0, 80))}, expected ${allowed.map((text) => JSON.stringify(text.slice(0, 80))).join(' or ')}`);
      }
      if (this.stretchBase !== null && screen.editor !== null && !screen.editor.startsWith(this.stretchBase)) {
        faults.push(`Undo left the version: ${JSON.stringify(screen.editor.slice(0, 80))} does not begin with ${JSON.stringify(this.stretchBase.slice(0, 80))}`);
      }
      const files = disk.get(shown);
      if (!screen.generating && !screen.candidate && files?.result != null && screen.editor !== files.result && !screen.editing) {
        faults.push(`the editor shows ${JSON.stringify(screen.editor?.slice(0, 80))}, the kept result is ${JSON.stringify(files.result.slice(0, 80))}`);
      }
      if (!screen.generating && files?.versions && screen.versions.length !== files.versions.versions.length) {
        faults.push(`${screen.versions.length} versions listed, ${files.versions.versions.length} kept`);
      }
    }
    return faults;
  }
}
