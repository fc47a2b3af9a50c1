export function frontendOutDir(env?: Record<string, string | undefined>): string;
