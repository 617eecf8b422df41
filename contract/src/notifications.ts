/** An item of GET /notifications, newest first; POST /notifications/{id}/read marks it read. */
export interface WorkspaceNotification {
  id: number;
  title: string;
  read: boolean;
  created_at: string;
}
