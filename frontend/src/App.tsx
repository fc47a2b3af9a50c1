import { MainView } from './views/MainView';
import { OverlayView } from './views/OverlayView';

/** Both windows load this one page; only `window_id=overlay` selects the overlay. */
export function App({ windowId }: { windowId: string | null }) {
  return windowId === 'overlay' ? <OverlayView /> : <MainView />;
}
