import { useMemo, useRef } from 'react';
import { buildPreviewDocument } from '../previewDocument';

/**
 * Renders generated markup in a frame that may run scripts (Tailwind needs them) but, without
 * allow-same-origin, lives in an opaque origin: no access to this page, its storage or the bridge.
 */
export function MarkupPreview({ markup }: { markup: string }) {
  const doc = useMemo(() => buildPreviewDocument(markup), [markup]);
  // A fresh frame per document: WebKit may drop a srcdoc that arrives while the previous one
  // is still loading, which left the preview on an older edit after quick typing.
  const generation = useRef(0);
  const key = useMemo(() => ++generation.current, [doc]);
  return <iframe key={key} className="markup-preview" title="Preview" sandbox="allow-scripts" srcDoc={doc} />;
}
