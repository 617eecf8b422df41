// The revenue flow diagram's settings for one record and theme; a plain function so both themes are
// checked without drawing.
import type { SankeySeriesOption } from 'echarts/charts';
import type { TooltipComponentOption } from 'echarts/components';
import type { ComposeOption } from 'echarts/core';
import type { FinanceRecord } from '@tarnwick/contract/finance';
import { formatWon } from '../../core/ui/format';

export type FlowChartOption = ComposeOption<SankeySeriesOption | TooltipComponentOption>;

const FONT = 'Pretendard';

/** The diagram's own colours: the brand's browns, picked per theme where the ground differs. */
export function flowPalette(dark: boolean) {
  return {
    tooltipBackground: dark ? '#30231c' : '#fcfaf7',
    tooltipBorder: dark ? '#6b4e3a' : '#d8c8b7',
    tooltipText: dark ? '#f6ead9' : '#241813',
    label: dark ? '#f6ead9' : '#70402c',
    node: '#bd7350',
    depths: ['#92583f', '#d69673', dark ? '#ead4b7' : '#bd7350'],
  };
}

export function flowChartOptions(
  record: Pick<FinanceRecord, 'nodes' | 'links'>,
  dark: boolean,
): FlowChartOption {
  const palette = flowPalette(dark);
  return {
    tooltip: {
      trigger: 'item',
      backgroundColor: palette.tooltipBackground,
      borderColor: palette.tooltipBorder,
      textStyle: { color: palette.tooltipText, fontFamily: FONT },
      valueFormatter: (value) => formatWon(typeof value === 'number' ? value : null),
    },
    series: [
      {
        type: 'sankey',
        left: 35,
        right: 130,
        top: 25,
        bottom: 25,
        nodeWidth: 12,
        nodeGap: 24,
        layoutIterations: 32,
        // Only the fields the diagram reads: a node or link may carry the library's own options
        // (a label formatter, rich text), which it would render as markup in the page.
        data: Array.isArray(record.nodes)
          ? record.nodes.map((node) => ({ name: String(node?.name) }))
          : [],
        links: record.links.map(({ source, target, value }) => ({
          source: String(source),
          target: String(target),
          value: Number(value),
        })),
        emphasis: { focus: 'adjacency' },
        lineStyle: { color: 'gradient', opacity: 0.2, curveness: 0.45 },
        itemStyle: { borderWidth: 0, color: palette.node },
        label: { fontFamily: FONT, fontSize: 12, color: palette.label },
        levels: palette.depths.map((color, depth) => ({ depth, itemStyle: { color } })),
      },
    ],
  };
}
