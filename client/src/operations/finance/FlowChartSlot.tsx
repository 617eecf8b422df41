import { useEffect, useState } from 'react';
import { chunkLoader } from '../../core/ui/chunkLoader';
import type { RevenueFlowChartProps } from './RevenueFlowChart';

// The chart and its library are a chunk of their own, fetched once when the screen first draws a
// flow. A fetch that failed (a lost connection) is forgotten, so "다시 시도" fetches it again.
const chartChunk = chunkLoader(() => import('./RevenueFlowChart'));

/** `RevenueFlowChart` once its chunk is there; the empty box of the same size until then. */
export function FlowChartSlot(props: RevenueFlowChartProps) {
  const loaded = chartChunk.useLoaded();
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (loaded) return;
    let current = true;
    chartChunk.load().catch(() => {
      if (current) setFailed(true);
    });
    return () => {
      current = false;
    };
  }, [loaded, attempt]);
  if (loaded) return <loaded.RevenueFlowChart {...props} />;
  if (failed)
    return (
      <div className="error" role="alert">
        <span>재무 흐름 차트를 불러오지 못했습니다.</span>
        <button
          type="button"
          onClick={() => {
            setFailed(false);
            setAttempt((count) => count + 1);
          }}
        >
          다시 시도
        </button>
      </div>
    );
  return <div className="sankey" role="status" aria-label="재무 흐름 차트 불러오는 중" />;
}
