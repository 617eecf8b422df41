import { PageHeading } from '../../core/ui/blocks';

export function TasksScreen() {
  return (
    <PageHeading
      title="집중할 일, 함께 할 일"
      description="작은 할 일부터 Quenda 운영 이슈까지, 한곳에서 관리하세요."
    />
  );
}
