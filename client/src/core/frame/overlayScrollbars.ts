/**
 * Marks the document with `overlay-scrollbars` where the engine lays its scrollbars over the
 * content instead of giving them room (WebKitGTK, macOS, mobile agents); the style sheet then keeps
 * the page's scrollbar in existence on every screen. WebKit shows an overlay scrollbar in full
 * whenever one comes into being and repaints it for every step of the three-second fade that
 * follows, so a page that grew past the window on a screen switch kept drawing long after the
 * screen was done. An overlay scrollbar on a page with nothing to scroll draws nothing, so the look
 * stays; classic scrollbars take room and would show an empty track, so they are left alone.
 */
export function markOverlayScrollbars(root: HTMLElement = document.documentElement): void {
  const probe = document.createElement('div');
  probe.style.cssText = 'position:absolute;top:-99px;width:60px;height:30px;overflow-y:scroll';
  document.body.append(probe);
  const overlaid = probe.offsetWidth === probe.clientWidth;
  probe.remove();
  root.classList.toggle('overlay-scrollbars', overlaid);
}
