// One shortcut recorder records at a time on a page: the back end keeps a
// single capture, so two armed recorders would both take its next result.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useMemo } from 'preact/hooks';

export interface RecorderScopeApi {
  /** Makes `stop` the running recording, ending the one before it without a cancel. */
  claim: (stop: () => void) => void;
  release: (stop: () => void) => void;
}

const ScopeContext = createContext<RecorderScopeApi | null>(null);

function makeScope(): RecorderScopeApi {
  let running: (() => void) | null = null;
  return {
    claim(stop) {
      const before = running;
      running = stop;
      if (before && before !== stop) before();
    },
    release(stop) {
      if (running === stop) running = null;
    },
  };
}

export function RecorderScope({ children }: { children?: ComponentChildren }) {
  const scope = useMemo(makeScope, []);
  return <ScopeContext.Provider value={scope}>{children}</ScopeContext.Provider>;
}

const standalone = makeScope();

export function useRecorderScope(): RecorderScopeApi {
  return useContext(ScopeContext) ?? standalone;
}
