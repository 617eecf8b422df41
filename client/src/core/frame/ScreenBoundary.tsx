import { Component, type ReactNode } from 'react';
import { ErrorNotice } from '../ui/notices';

export const SCREEN_FAILED = '화면을 표시하지 못했습니다. 다시 시도해 주세요.';

interface Props {
  /** A change (another route) clears a shown failure. */
  resetKey: string;
  onRetry: () => void;
  children: ReactNode;
}

/**
 * Keeps a screen's failure inside the content area: a screen that throws while drawing, or whose
 * chunk cannot be loaded, shows the error block with a retry while the frame, the menu and sign-out
 * go on working. The error's own text is for developers (often English), so the user reads a fixed one.
 */
export class ScreenBoundary extends Component<Props, { failed: boolean; key: string }> {
  override state = { failed: false, key: this.props.resetKey };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: { failed: boolean; key: string }) {
    return props.resetKey === state.key ? null : { failed: false, key: props.resetKey };
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <ErrorNotice
        error={SCREEN_FAILED}
        retry={() => {
          this.props.onRetry();
          this.setState({ failed: false });
        }}
      />
    );
  }
}
