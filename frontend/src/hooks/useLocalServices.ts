import { useEffect, useState } from 'react';
import { Command, invoke, type LocalService } from '../contract';

/** Model servers on this machine, looked for once, in the back end, while the settings are open. */
export function useLocalServices(): { services: LocalService[]; searching: boolean } {
  const [state, setState] = useState<{ services: LocalService[]; searching: boolean }>({ services: [], searching: true });
  useEffect(() => {
    let alive = true;
    invoke(Command.find_local_services).then(
      (reply: unknown) => {
        if (alive) setState({ services: Array.isArray(reply) ? (reply as LocalService[]) : [], searching: false });
      },
      (error: unknown) => {
        console.error('Unable to look for local services:', error);
        if (alive) setState({ services: [], searching: false });
      },
    );
    return () => {
      alive = false;
    };
  }, []);
  return state;
}
