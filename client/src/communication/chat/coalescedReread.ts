/**
 * A re-read for bursts of news: asked while its read is still under way, it reads once more when
 * that read has finished, however often it was asked meanwhile. Cutting the read short for each
 * new ask instead would, with news arriving faster than a read takes, never let one finish.
 */
export function coalescedReread(read: () => Promise<unknown>): () => void {
  let reading = false;
  let askedAgain = false;
  const run = async () => {
    reading = true;
    do {
      askedAgain = false;
      // A failed read is not shown: the page's periodic re-read follows anyway.
      await read().catch(() => undefined);
    } while (askedAgain);
    reading = false;
  };
  return () => {
    if (reading) askedAgain = true;
    else void run();
  };
}
