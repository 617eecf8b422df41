// The window operations the page's own title bar needs, over the bridge's capability set.
import { desktopGlobal, invoke } from './bridge';

export interface WindowControls {
  isMaximized(): Promise<boolean>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  /** Calls back on every resize of the window; answers the way to stop. */
  onResized(listener: () => void): () => void;
}

export const desktopWindow: WindowControls = {
  isMaximized: async () => (await invoke('window.is_maximized')) === true,
  minimize: async () => void (await invoke('window.minimize')),
  toggleMaximize: async () => void (await invoke('window.toggle_maximize')),
  close: async () => void (await invoke('window.close')),
  startDragging: async () => void (await invoke('window.start_dragging')),
  onResized(listener) {
    const shell = desktopGlobal();
    if (!shell) return () => undefined;
    const channel = shell.channel(() => listener());
    let stopped = false;
    const unlisten = (eventId: unknown) => {
      if (typeof eventId === 'number')
        void invoke('event.unlisten', { event: 'window-resized', eventId }).catch(() => undefined);
    };
    const listening = invoke('event.listen', { event: 'window-resized', handler: channel })
      // Without resize events the maximise button's text can go stale, nothing more.
      .catch(() => null);
    return () => {
      if (stopped) return;
      stopped = true;
      shell.closeChannel(channel);
      void listening.then(unlisten);
    };
  },
};
