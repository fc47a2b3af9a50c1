import { useMemo } from 'react';
import { buildPreviewDocument } from '../previewDocument';

/**
 * Renders generated markup in a frame that may run scripts (Tailwind needs them) but, without
 * allow-same-origin, lives in an opaque origin: no access to this page, its storage or the bridge.
 */
export function MarkupPreview({ markup }: { markup: string }) {
  const doc = useMemo(() => buildPreviewDocument(markup), [markup]);
  return <iframe className="markup-preview" title="Preview" sandbox="allow-scripts" srcDoc={doc} />;
}
