import { createRoot } from 'react-dom/client';
import { App } from './App';
import './global.css';

const windowId = new URLSearchParams(window.location.search).get('window_id');
console.log('window_id', windowId);

const root = document.getElementById('root');
if (root) createRoot(root).render(<App windowId={windowId} />);
