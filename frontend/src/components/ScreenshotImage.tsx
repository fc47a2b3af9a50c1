import { convertFileSrc } from '../bridge';
import { Picture } from './Picture';

export function ScreenshotImage({ path }: { path: string }) {
  return <Picture className="screenshot-image" src={convertFileSrc(path)} alt="Screenshot" decoding="async" />;
}
