// A chat service on loopback that answers each request with the next markup of a queue (an empty
// one when the queue is empty) and records the requests' bodies.
import http from 'node:http';

export async function startQueuedService() {
  const requests = [];
  const answers = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      requests.push(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      const content = '```json\n' + JSON.stringify({ markup: answers.shift() ?? '', short_description: 'x' }) + '\n```';
      const body = JSON.stringify({
        id: 'chatcmpl-queued',
        object: 'chat.completion',
        choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
      });
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    baseUrl: `http://127.0.0.1:${server.address().port}/v1`,
    requests,
    answerWith: (...markups) => answers.push(...markups),
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
