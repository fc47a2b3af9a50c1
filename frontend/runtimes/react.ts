// React and ReactDOM for the preview of "React + Tailwind": the JSX is compiled by the loader.
import React from 'react';
import ReactDOM from 'react-dom';
import * as ReactDOMClient from 'react-dom/client';
import * as JsxRuntime from 'react/jsx-runtime';

window.nwStack = {
  modules: { react: React, 'react-dom': ReactDOM, 'react-dom/client': ReactDOMClient, 'react/jsx-runtime': JsxRuntime },
  compile: (source) => ({ code: source, transforms: ['jsx'] }),
  mount(component, target) {
    const root = ReactDOMClient.createRoot(target);
    // At once, so that the page has its content when its load ends (the renderer waits for that).
    ReactDOM.flushSync(() => root.render(React.createElement(component as React.ComponentType)));
  },
};
