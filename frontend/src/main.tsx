import { createRoot } from 'react-dom/client';
import './global.css';
import { MainView } from './views/MainView';
import { OverlayView } from './views/OverlayView';

const windowId = new URLSearchParams(window.location.search).get('window_id');
console.log('window_id', windowId);

const root = document.getElementById('root');
if (root) createRoot(root).render(windowId === 'overlay' ? <OverlayView /> : <MainView />);
