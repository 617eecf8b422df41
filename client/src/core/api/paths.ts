/** The member list: read by the team screen and, for their choices of people, by tasks, chat and signatures. */
export const TEAM_PATH = '/team';
