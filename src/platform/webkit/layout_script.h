#pragma once
// The script that reads a rendered page's layout for the fidelity score (render.h, RenderedPage):
// every word shown with its box, colour and the block it belongs to, and every element that
// shows a picture or a filled background. It runs in a script world of its own, so the page's
// scripts can neither see it nor replace what it calls.

namespace nw::platform {

inline constexpr const char* kLayoutWorld = "notewick-layout";

inline constexpr const char* kLayoutScript = R"(
const maxWords = 6000, maxBoxes = 3000;
const words = [], boxes = [];
const blocks = new Map();
const sx = window.scrollX, sy = window.scrollY;
const round = (r) => [Math.round(r.left + sx), Math.round(r.top + sy), Math.round(r.width), Math.round(r.height)];
// The nearest ancestor laid out as a block: the words of one paragraph, button or cell are one block.
const blockOf = (element) => {
  let at = element;
  while (at && at !== document.body) {
    const display = getComputedStyle(at).display;
    if (display !== 'inline' && display !== 'contents') break;
    at = at.parentElement;
  }
  const key = at || document.body;
  if (!blocks.has(key)) blocks.set(key, blocks.size);
  return blocks.get(key);
};
const shown = (style) => style.visibility === 'visible' && style.display !== 'none' && Number(style.opacity) > 0;
const range = document.createRange();
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node && words.length < maxWords; node = walker.nextNode()) {
  const element = node.parentElement;
  if (!element || /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|TITLE)$/.test(element.tagName)) continue;
  const style = getComputedStyle(element);
  if (!shown(style)) continue;
  const block = blockOf(element);
  for (const match of node.data.matchAll(/\S+/g)) {
    range.setStart(node, match.index);
    range.setEnd(node, match.index + match[0].length);
    const rects = Array.from(range.getClientRects()).filter((r) => r.width >= 1 && r.height >= 1);
    if (rects.length > 0) words.push([match[0], ...round(rects[0]), style.color, block]);
  }
}
// Text that is not in the document's text: placeholders, values of fields and input buttons,
// spread over the field's content box by their length.
for (const field of document.body.querySelectorAll('input, textarea')) {
  if (words.length >= maxWords) break;
  const style = getComputedStyle(field);
  if (!shown(style) || field.type === 'hidden' || field.type === 'checkbox' || field.type === 'radio') continue;
  // A password shows dots, not its value.
  const text = (field.type === 'password' ? '' : field.value) || field.placeholder || '';
  const tokens = text.split(/\s+/).filter((t) => t.length > 0);
  if (tokens.length === 0) continue;
  const r = field.getBoundingClientRect();
  const left = r.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
  const size = parseFloat(style.fontSize) || 16;
  const top = r.top + (r.height - size * 1.2) / 2;
  const color = field.value && field.type !== 'password' ? style.color : getComputedStyle(field, '::placeholder').color;
  const block = blockOf(field);
  let x = left;
  for (const token of tokens) {
    const w = token.length * size * 0.55;
    words.push([token, Math.round(x + sx), Math.round(top + sy), Math.round(w), Math.round(size * 1.2), color, block]);
    x += w + size * 0.3;
  }
}
const transparent = (colour) => colour === 'transparent' || /rgba\(.*,\s*0\)$/.test(colour);
for (const element of document.body.querySelectorAll('*')) {
  if (boxes.length >= maxBoxes) break;
  const style = getComputedStyle(element);
  if (!shown(style)) continue;
  const image = /^(IMG|SVG|CANVAS|VIDEO|PICTURE)$/i.test(element.tagName) || style.backgroundImage !== 'none';
  const filled = !transparent(style.backgroundColor);
  const field = /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(element.tagName);
  if (!image && !filled && !field) continue;
  const r = element.getBoundingClientRect();
  if (r.width < 2 || r.height < 2) continue;
  const label = String(element.getAttribute('aria-label') || element.getAttribute('alt') || element.placeholder ||
                 element.value || element.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 60);
  boxes.push([element.tagName.toLowerCase(), label, ...round(r), style.backgroundColor, image ? 1 : 0]);
}
return JSON.stringify({ words, boxes });)";

}  // namespace nw::platform
