import { type ImgHTMLAttributes, useCallback, useRef } from 'react';

/**
 * An <img> that lets go of its picture when it leaves the page. A removed element keeps its
 * decoded picture until the script engine collects the element, which in a long session is many
 * screenshots and thumbnails late; without a source the web view releases the picture at once.
 */
export function Picture(props: ImgHTMLAttributes<HTMLImageElement>) {
  const shown = useRef<HTMLImageElement | null>(null);
  const ref = useCallback((img: HTMLImageElement | null) => {
    if (img === null) shown.current?.removeAttribute('src');
    shown.current = img;
  }, []);
  return <img ref={ref} {...props} />;
}
