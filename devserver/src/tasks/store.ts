import type { Task, TaskBody } from '@tarnwick/contract/tasks';
import { SEED_TASKS } from './seed.ts';

/** The task board's records, in board order: new tasks go to the end. */
export class TaskStore {
  #tasks: Task[] = [];
  #nextId = 1;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.#tasks = [];
    this.#nextId = 1;
    for (const body of SEED_TASKS) this.create(body);
  }

  list(): Task[] {
    return this.#tasks.map((task) => ({ ...task }));
  }

  get(id: number): Task | undefined {
    const task = this.#tasks.find((candidate) => candidate.id === id);
    return task && { ...task };
  }

  create(body: TaskBody): Task {
    const task = { id: this.#nextId++, ...body };
    this.#tasks.push(task);
    return { ...task };
  }

  /** Replaces every field of the task; answers undefined when there is no such task. */
  update(id: number, body: TaskBody): Task | undefined {
    const task = this.#tasks.find((candidate) => candidate.id === id);
    if (!task) return undefined;
    Object.assign(task, body);
    return { ...task };
  }
}
