import { convertFileSrc } from '../bridge';

export function ScreenshotImage({ path }: { path: string }) {
  return <img className="screenshot-image" src={convertFileSrc(path)} alt="Screenshot" decoding="async" />;
}
