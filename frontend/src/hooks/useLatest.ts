import { useLayoutEffect, useRef } from 'react';

/**
 * A ref holding the latest `value`, for callbacks that outlive the render they were made in
 * (listeners, replies). It is set after each render, before any effect or event can read it.
 */
export function useLatest<T>(value: T) {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}
