import { createRoot } from 'react-dom/client';
import { App } from './App';
import { Event, listen } from './contract';
import './global.css';

const windowId = new URLSearchParams(window.location.search).get('window_id');
// Kept on purpose: tools that read the web views' consoles use this line to tell which window a
// log belongs to, since both windows load this one page.
console.log('window_id', windowId);

// The desktop's light or dark preference: the shell sets it on the root before any script runs
// and tells of each change.
listen(Event.color_scheme, ({ scheme }) => {
  if (scheme === 'light' || scheme === 'dark') document.documentElement.dataset.colorScheme = scheme;
});

const root = document.getElementById('root');
if (root) createRoot(root).render(<App windowId={windowId} />);
