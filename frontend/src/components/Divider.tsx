import { Separator } from 'react-resizable-panels';

/** The divider of every split view: a thin grey line with an 8 px grab area whose middle turns blue. */
export function Divider({ direction }: { direction: 'horizontal' | 'vertical' }) {
  return <Separator className={`split-divider split-divider-${direction}`} />;
}
