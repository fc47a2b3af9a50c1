/** Host names that reach this machine only; a service there may go without TLS and without a key. */
function isLoopbackHost(hostname: string): boolean {
  const host = hostname.replace(/^\[|\]$/g, '').toLowerCase();
  return host === 'localhost' || host === '::1' || /^127(\.\d{1,3}){3}$/.test(host);
}

function parse(address: string): URL | null {
  try {
    return new URL(address.trim());
  } catch {
    return null;
  }
}

export function isLoopbackAddress(address: string): boolean {
  const url = parse(address);
  return url !== null && (url.protocol === 'http:' || url.protocol === 'https:') && isLoopbackHost(url.hostname);
}

/** Why an address cannot be used, or null when it can: https, or plain http to a loopback host. */
export function addressProblem(address: string): string | null {
  const url = parse(address);
  if (!url || !url.hostname) return 'Enter a full address, e.g. https://api.openai.com/v1';
  if (url.protocol === 'https:') return null;
  if (url.protocol === 'http:' && isLoopbackHost(url.hostname)) return null;
  if (url.protocol === 'http:') return 'Plain http is allowed only for this machine (localhost, 127.0.0.1, [::1]); use https.';
  return 'The address must start with https://';
}
