import { SEARCH_TYPE_TASK, type SearchItem } from '@tarnwick/contract/search';
import type { Member, Workspace } from '../workspace.ts';

/**
 * One kind of thing the search finds. A source answers only what this member may see: it checks
 * the permission of its kind and, where items have their own audience (a conversation's members,
 * a mailbox's owner), that too. The text arrives lower-cased and trimmed.
 */
export interface SearchSource {
  find(workspace: Workspace, member: Member, text: string): SearchItem[];
}

const matches = (label: string, text: string) => label.toLowerCase().includes(text);

const tasks: SearchSource = {
  find(workspace, member, text) {
    if (!workspace.holds(member, 'tasks')) return [];
    return workspace.tasks
      .list()
      .filter((task) => matches(task.title, text))
      .map((task) => ({ type: SEARCH_TYPE_TASK, id: String(task.id), label: task.title }));
  },
};

/** Every kind the search covers, in the order results are listed. Mail and chat add theirs here. */
export const SEARCH_SOURCES: readonly SearchSource[] = [tasks];
