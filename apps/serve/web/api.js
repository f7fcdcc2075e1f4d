// The server's JSON API. The token travels in the cookie the page's own
// address set; every refusal comes back as {"error": "..."}.

export class ApiError extends Error {}

async function answer(response) {
  if (response.ok) return response;
  let text = `HTTP ${response.status}`;
  try {
    const body = await response.json();
    if (body && body.error) text = body.error;
  } catch (_) { /* not JSON: the status says it */ }
  throw new ApiError(text);
}

export async function getJson(path) {
  const response = await fetch(path, { credentials: 'same-origin' });
  return (await answer(response)).json();
}

async function postBody(path, body) {
  return answer(await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  }));
}

export async function postJson(path, body) {
  return (await postBody(path, body)).json();
}

export async function postForBlob(path, body) {
  return (await postBody(path, body)).blob();
}

export async function upload(file) {
  const response = await fetch(`/api/upload?name=${encodeURIComponent(file.name)}`, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: file,
  });
  return (await answer(response)).json();
}

// Offers bytes to the user as a file of that name.
export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
