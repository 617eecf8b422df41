import { PageHeading } from '../../core/ui/blocks';

export function HomeScreen() {
  return (
    <PageHeading
      title="좋은 하루예요, Tarnwick."
      description="팀과 서비스의 오늘을 한눈에 확인하세요."
    />
  );
}
