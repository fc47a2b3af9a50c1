import { createRoot } from 'react-dom/client';
import { App } from './App';
import './global.css';

const windowId = new URLSearchParams(window.location.search).get('window_id');
// Kept on purpose: tools that read the web views' consoles use this line to tell which window a
// log belongs to, since both windows load this one page.
console.log('window_id', windowId);

const root = document.getElementById('root');
if (root) createRoot(root).render(<App windowId={windowId} />);
