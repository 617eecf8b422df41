// Chat as a busy day brings it: another member posting into one conversation at a steady rate, for
// the long-running memory checks. Only the newest `keep` of these messages stay readable, so the
// conversation a client reads stays the same size however long the run lasts; the count of what
// was posted is what the client's side is compared with.
import type { Workspace } from '../workspace.ts';

export interface ChatTrafficSettings {
  conversationId: string;
  fromUserId: number;
  perSecond: number;
  keep: number;
}

const TICK_MS = 50;

export class ChatTraffic {
  #timer: NodeJS.Timeout | null = null;
  #sent = 0;
  #settings: ChatTrafficSettings | null = null;
  #started = 0;
  #posted: string[] = [];

  get sent(): number {
    return this.#sent;
  }

  get running(): boolean {
    return this.#timer !== null;
  }

  /** Starts over: the count from zero, at the given rate. */
  start(workspace: Workspace, settings: ChatTrafficSettings): void {
    this.stop();
    this.#settings = settings;
    this.#sent = 0;
    this.#posted = [];
    this.#started = performance.now();
    // Paced by the time gone since the start rather than by ticks, so a busy server catches up
    // instead of falling behind the rate.
    this.#timer = setInterval(() => this.#catchUp(workspace), TICK_MS);
  }

  stop(): void {
    if (this.#timer !== null) clearInterval(this.#timer);
    this.#timer = null;
  }

  #catchUp(workspace: Workspace): void {
    const settings = this.#settings;
    if (!settings) return;
    const due = Math.floor(((performance.now() - this.#started) / 1000) * settings.perSecond);
    const conversation = workspace.chat.conversation(settings.conversationId);
    const author = workspace.members.get(settings.fromUserId);
    if (!conversation || !author) {
      this.stop();
      return;
    }
    while (this.#sent < due) {
      this.#sent += 1;
      const message = workspace.chat.post(
        conversation.id,
        author.id,
        author.name,
        `업무 메시지 #${this.#sent}`,
        '',
      );
      this.#posted.push(message.id);
      if (this.#posted.length > settings.keep) workspace.chat.remove(this.#posted.shift() ?? '');
      workspace.events.publish(conversation.members, {
        type: 'message',
        channel_id: conversation.id,
        message_id: message.id,
      });
    }
  }
}
