import { useEffect, useRef, useState } from 'react';

/**
 * `value`, changing at most once per `intervalMs` while `throttle` is on (the newest value is
 * shown when the interval ends); without throttling it follows `value` at once.
 */
export function useThrottled<T>(value: T, intervalMs: number, throttle: boolean): T {
  const [shown, setShown] = useState(value);
  const lastShownAt = useRef(0);
  useEffect(() => {
    if (!throttle) return undefined;
    const wait = lastShownAt.current + intervalMs - Date.now();
    const show = () => {
      lastShownAt.current = Date.now();
      setShown(value);
    };
    if (wait <= 0) {
      show();
      return undefined;
    }
    const timer = setTimeout(show, wait);
    return () => clearTimeout(timer);
  }, [value, intervalMs, throttle]);
  return throttle ? shown : value;
}
