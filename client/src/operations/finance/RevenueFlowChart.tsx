// The revenue flow diagram, and with it the chart library: this module is fetched only when the
// finance screen opens (the screen imports it dynamically), so no other screen carries ECharts.
import { SankeyChart } from 'echarts/charts';
import { TooltipComponent } from 'echarts/components';
import { init, use as register, type ECElementEvent } from 'echarts/core';
import { CanvasRenderer } from 'echarts/renderers';
import { useEffect, useRef } from 'react';
import type { FinanceRecord } from '@tarnwick/contract/finance';
import { flowChartOptions } from './flowOptions';

// Only what the diagram needs, so the chunk stays small.
register([SankeyChart, TooltipComponent, CanvasRenderer]);

export interface RevenueFlowChartProps {
  record: Pick<FinanceRecord, 'nodes' | 'links'>;
  onSelectNode: (name: string) => void;
  dark: boolean;
}

export function RevenueFlowChart({ record, onSelectNode, dark }: RevenueFlowChartProps) {
  const container = useRef<HTMLDivElement>(null);
  // A re-read answers a new record, but its unchanged lists keep their identity, so the diagram
  // is drawn again (with its entry animation) only when what it shows has changed.
  const { nodes, links } = record;
  useEffect(() => {
    const element = container.current;
    if (!element || !Array.isArray(links) || links.length === 0) return;
    // Built anew for every record and theme: the library keeps colours from an earlier option, so
    // a fresh instance is the one way to be sure nothing of the other theme stays.
    const chart = init(element, undefined, { renderer: 'canvas' });
    chart.setOption(flowChartOptions({ nodes, links }, dark));
    chart.on('click', (event: ECElementEvent) => {
      if (event.dataType === 'node') onSelectNode(event.name);
    });
    const sizeWatcher = new ResizeObserver(() => chart.resize());
    sizeWatcher.observe(element);
    return () => {
      sizeWatcher.disconnect();
      chart.dispose();
    };
  }, [nodes, links, onSelectNode, dark]);
  return (
    <div
      ref={container}
      className="sankey"
      role="img"
      aria-label="매출에서 환불과 비용, 손익으로 이어지는 재무 흐름"
    />
  );
}
