import { createRoot } from 'react-dom/client';
import { App } from './App';
import './global.css';

const windowId = new URLSearchParams(window.location.search).get('window_id');
// Kept on purpose: the console line tells which window a web view's log belongs to when both
// windows' consoles are read together (debugging the shell, end-to-end test logs).
console.log('window_id', windowId);

const root = document.getElementById('root');
if (root) createRoot(root).render(<App windowId={windowId} />);
