// The listing's page: the entries come as columns in the JSON block above and are drawn a
// screenful at a time. Names reach the document only through textContent and text nodes.
(function () {
  'use strict';
  performance.mark('ornivo-script'); // for the benchmark: the document read up to here
  const $ = (id) => document.getElementById(id);
  const ROW = 22;

  // Columns of numbers: base-32 digits, big end first; a digit from the upper half of the
  // alphabet says another follows.
  const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const VALUE = new Int8Array(128).fill(-1);
  for (let d = 0; d < 64; d++) VALUE[DIGITS.charCodeAt(d)] = d;
  function column(text, n) {
    const out = new Float64Array(n);
    let p = 0;
    for (let i = 0; i < n; i++) {
      let v = 0;
      let d = VALUE[text.charCodeAt(p++)];
      while (d >= 32) {
        v = v * 32 + (d - 32);
        d = VALUE[text.charCodeAt(p++)];
      }
      if (!(d >= 0)) throw new Error('damaged data column');
      out[i] = v * 32 + d;
    }
    if (p !== text.length) throw new Error('damaged data column');
    return out;
  }

  let data;
  try {
    data = JSON.parse($('ornivo-data').textContent);
  } catch (e) {
    $('root-name').textContent = 'This page holds no readable listing.';
    return;
  }
  $('ornivo-data').textContent = ''; // read once: its text would double the tab's memory
  const N = data.count;
  const names = data.names; // every name, "/" between them (no name holds one)
  const nameAt = new Uint32Array(N + 1);
  for (let i = 0, p = 0; i < N; i++) {
    nameAt[i] = p;
    const slash = names.indexOf('/', p);
    p = (slash < 0 ? names.length : slash) + 1;
  }
  nameAt[N] = names.length + 1;
  const nameOf = (i) => (i === 0 ? data.root : names.substring(nameAt[i], nameAt[i + 1] - 1));

  // The tree: each folder's entries follow one another, in the order of the folders.
  const shape = column(data.shape, N);
  const FILE = 0, OTHER = 1, FOLDER = 2;
  const kind = new Uint8Array(N);
  const first = new Int32Array(N);
  const count = new Int32Array(N);
  const parent = new Int32Array(N).fill(-1);
  const depth = new Uint16Array(N);
  let next = 1;
  for (let i = 0; i < N; i++) {
    const s = shape[i];
    if (s < FOLDER) {
      kind[i] = s;
      continue;
    }
    kind[i] = FOLDER;
    first[i] = next;
    count[i] = s - FOLDER;
    for (let c = next, end = next + count[i]; c < end; c++) {
      parent[c] = i;
      depth[c] = depth[i] + 1;
    }
    next += count[i];
  }
  if (next !== N) throw new Error('damaged tree');

  const sizes = column(data.sizes, N); // size + 1; 0: not known
  const times = column(data.mtimes, N); // seconds after mtimeBase, + 1; 0: not known
  const otherTimes = data.otimes ? column(data.otimes, N) : null;
  const timeOf = (col, base, i) => (col[i] === 0 ? NaN : (base + col[i] - 1) * 1000);
  const mtime = (i) => timeOf(times, data.mtimeBase, i);
  const otime = (i) => (otherTimes ? timeOf(otherTimes, data.otimeBase, i) : NaN);

  // Totals at every level, children before their folder (they come after it).
  const bytes = new Float64Array(N);
  const files = new Uint32Array(N);
  const folders = new Uint32Array(N);
  for (let i = N - 1; i >= 0; i--) {
    if (kind[i] === FOLDER) {
      if (sizes[i] > 0) bytes[i] = sizes[i] - 1; // the walk's own total: it may count deeper
    } else if (sizes[i] > 0) bytes[i] = sizes[i] - 1;
    const p = parent[i];
    if (p < 0) continue;
    bytes[p] += bytes[i];
    files[p] += files[i] + (kind[i] === FOLDER ? 0 : 1);
    folders[p] += folders[i] + (kind[i] === FOLDER ? 1 : 0);
  }
  const rawBytes = data.raw || {}; // index -> the name's bytes in hex, when not UTF-8

  // Type groups by last extension.
  const groupOfExt = new Map();
  for (const [group, list] of data.groups || [])
    for (const ext of list.split(';')) if (ext) groupOfExt.set(ext.toLowerCase(), group);
  function groupOf(i) {
    if (kind[i] === FOLDER) return 'folder';
    const name = nameOf(i);
    const dot = name.lastIndexOf('.');
    return (dot > 0 && groupOfExt.get(name.slice(dot + 1).toLowerCase())) || 'other';
  }

  // Text shown for a name: control characters as their pictures, so every name is visible.
  const shown = (s) =>
    s.replace(/[\u0000-\u001f\u007f]/g, (c) =>
      String.fromCharCode(c === '\u007f' ? 0x2421 : 0x2400 + c.charCodeAt(0)));
  function pathOf(i) {
    const parts = [];
    for (let a = i; a > 0; a = parent[a]) parts.push(nameOf(a));
    let root = data.root;
    if (parts.length && !root.endsWith('/')) root += '/';
    return root + parts.reverse().join('/');
  }
  const unitNames = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  function humanSize(n) {
    if (!(n >= 0)) return '';
    let u = 0;
    while (n >= 1024 && u < unitNames.length - 1) {
      n /= 1024;
      u++;
    }
    return (u === 0 ? String(n) : n.toFixed(n < 10 ? 1 : 0)) + ' ' + unitNames[u];
  }
  const sizeOf = (i) => (kind[i] === FOLDER ? bytes[i] : sizes[i] > 0 ? sizes[i] - 1 : NaN);
  const two = (n) => (n < 10 ? '0' : '') + n;
  function dateText(ms) {
    if (!(ms === ms)) return '';
    const d = new Date(ms);
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
      two(d.getHours()) + ':' + two(d.getMinutes());
  }
  const grouped = (n) => n.toLocaleString('en-US');

  // Sorting: one order for the tree, and a folder may have its own.
  const sort = { key: 'name', desc: false };
  const folderSort = new Map(); // folder -> key
  let dateKind = 'modified';
  const dateOf = (i) => (dateKind === 'modified' ? mtime(i) : otime(i));
  const orders = new Map();
  function childrenOf(f) {
    const key = folderSort.get(f) || sort.key;
    const desc = folderSort.has(f) ? key !== 'name' : sort.desc;
    const cacheKey = f + ':' + key + ':' + desc + ':' + dateKind;
    let list = orders.get(cacheKey);
    if (list) return list;
    list = new Int32Array(count[f]);
    for (let k = 0; k < list.length; k++) list[k] = first[f] + k;
    if (key === 'size') list.sort((a, b) => bytesOrSize(a) - bytesOrSize(b) || a - b);
    else if (key === 'date') {
      const t = (i) => { const v = dateOf(i); return v === v ? v : -Infinity; };
      list.sort((a, b) => t(a) - t(b) || a - b);
    }
    if (desc) list.reverse();
    if (orders.size > 5000) orders.clear();
    orders.set(cacheKey, list);
    return list;
  }
  function bytesOrSize(i) {
    const s = sizeOf(i);
    return s === s ? s : -1;
  }

  // A list that keeps only the rows in view in the document. Past a few million pixels the
  // scroll bar stands for the whole list at a smaller scale.
  const MAX_PX = 8e6;
  function VirtualList(el, draw) {
    const spacer = el.querySelector('.spacer');
    const layer = el.querySelector('.layer');
    const pool = [];
    let n = 0;
    let top = 0; // the first pixel in view, on the list's own scale
    const self = {
      get count() { return n; },
      setCount(c) {
        n = c;
        spacer.style.height = Math.min(n * ROW, MAX_PX) + 'px';
        self.render();
      },
      scale() {
        const view = el.clientHeight;
        const real = Math.min(n * ROW, MAX_PX) - view;
        const whole = n * ROW - view;
        return real > 0 && whole > 0 ? whole / real : 1;
      },
      render() {
        const view = el.clientHeight;
        top = el.scrollTop * self.scale();
        const from = Math.max(0, Math.floor(top / ROW));
        const to = Math.min(n, Math.ceil((top + view) / ROW) + 1);
        layer.style.top = el.scrollTop + 'px';
        let used = 0;
        for (let r = from; r < to; r++, used++) {
          let row = pool[used];
          if (!row) {
            row = document.createElement('div');
            layer.appendChild(row);
            pool.push(row);
          }
          row.style.display = '';
          row.style.top = r * ROW - top + 'px';
          row.dataset.row = r;
          draw(row, r);
        }
        for (let k = used; k < pool.length; k++) pool[k].style.display = 'none';
      },
      show(r) {
        const view = el.clientHeight;
        let t = top;
        if (r * ROW < t) t = r * ROW;
        else if ((r + 1) * ROW > t + view) t = (r + 1) * ROW - view;
        if (t !== top) el.scrollTop = t / self.scale();
        self.render();
      },
      rowAt(event) {
        const row = event.target.closest('.row');
        return row && row.parentNode === layer ? Number(row.dataset.row) : -1;
      },
    };
    el.addEventListener('scroll', () => self.render(), { passive: true });
    new ResizeObserver(() => self.render()).observe(el);
    return self;
  }

  function span(cls, text) {
    const s = document.createElement('span');
    s.className = cls;
    if (text !== undefined) s.textContent = text;
    return s;
  }
  // A row's cells, made once per pooled row element.
  function cells(row) {
    if (!row.firstChild) {
      const c0 = span('c0');
      c0.append(span('tw'), span('ic'), span('name'), span('path'));
      row.append(c0, span('size r'), span('date'), span('info'));
    }
    return row.children;
  }
  // The name, with the matched part marked.
  function putName(el, text, hit) {
    el.textContent = '';
    if (hit && hit[1] > hit[0]) {
      const m = document.createElement('mark');
      m.textContent = shown(text.slice(hit[0], hit[1]));
      el.append(shown(text.slice(0, hit[0])), m, shown(text.slice(hit[1])));
    } else el.textContent = shown(text);
  }
  const counted = (n, one, many) => grouped(n) + ' ' + (n === 1 ? one : many);
  const contents = (i) => counted(files[i], 'file', 'files') + ', ' + counted(folders[i], 'folder', 'folders');
  function info(i) {
    if (kind[i] !== FOLDER) return kind[i] === OTHER ? 'other' : '';
    return contents(i);
  }

  // The tree.
  const expanded = new Uint8Array(N);
  expanded[0] = 1;
  let rows = [];
  let selected = 0;
  function subtree(i, out) {
    const stack = [];
    const push = (f) => {
      const ch = childrenOf(f);
      for (let k = ch.length - 1; k >= 0; k--) stack.push(ch[k]);
    };
    push(i);
    while (stack.length) {
      const e = stack.pop();
      out.push(e);
      if (kind[e] === FOLDER && expanded[e]) push(e);
    }
    return out;
  }
  function rebuild() {
    rows = [0];
    if (expanded[0]) subtree(0, rows);
    tree.setCount(rows.length);
  }
  const tree = VirtualList($('tree'), (row, r) => {
    const i = rows[r];
    const [c0, size, date, inf] = cells(row);
    row.className = 'row ' + (kind[i] === FOLDER ? 'folder' : 'file') + (i === selected ? ' sel' : '');
    row.setAttribute('role', 'treeitem');
    if (kind[i] === FOLDER) row.setAttribute('aria-expanded', expanded[i] ? 'true' : 'false');
    else row.removeAttribute('aria-expanded');
    c0.style.paddingLeft = depth[i] * 16 + 'px';
    c0.children[0].textContent = kind[i] === FOLDER ? (count[i] ? (expanded[i] ? '\u25BE' : '\u25B8') : '') : '';
    putName(c0.children[2], nameOf(i), null);
    c0.children[3].textContent = '';
    size.textContent = humanSize(sizeOf(i));
    date.textContent = dateText(dateOf(i));
    inf.textContent = info(i);
  });
  function rowOf(i) {
    return rows.indexOf(i);
  }
  function toggle(i, open) {
    if (kind[i] !== FOLDER || !count[i] || Boolean(expanded[i]) === open) return;
    const r = rowOf(i);
    expanded[i] = open ? 1 : 0;
    if (r < 0) return;
    if (open) {
      const sub = subtree(i, []);
      rows = rows.slice(0, r + 1).concat(sub, rows.slice(r + 1));
    } else {
      let end = r + 1;
      while (end < rows.length && depth[rows[end]] > depth[i]) end++;
      rows = rows.slice(0, r + 1).concat(rows.slice(end));
    }
    tree.setCount(rows.length);
  }
  function expandAll(i) {
    const stack = [i];
    while (stack.length) {
      const f = stack.pop();
      if (kind[f] !== FOLDER) continue;
      expanded[f] = 1;
      for (let c = first[f], end = first[f] + count[f]; c < end; c++) if (kind[c] === FOLDER) stack.push(c);
    }
    rebuild();
    tree.show(Math.max(0, rowOf(i)));
  }
  // Opens the folders above an entry (and the entry itself with `inside`) and selects it.
  function openAt(i, inside) {
    let changed = false;
    const from = inside && kind[i] === FOLDER ? i : parent[i];
    for (let a = from; a >= 0; a = parent[a]) if (!expanded[a]) { expanded[a] = 1; changed = true; }
    if (changed) rebuild();
    select(i);
    tree.show(rowOf(i));
  }

  $('tree').addEventListener('click', (e) => {
    const r = tree.rowAt(e);
    if (r < 0) return;
    const i = rows[r];
    if (e.target.classList.contains('tw')) toggle(i, !expanded[i]);
    select(i);
  });
  $('tree').addEventListener('dblclick', (e) => {
    const r = tree.rowAt(e);
    if (r >= 0) toggle(rows[r], !expanded[rows[r]]);
  });
  $('tree').addEventListener('keydown', (e) => {
    let r = rowOf(selected);
    const i = selected;
    const page = Math.max(1, Math.floor($('tree').clientHeight / ROW) - 1);
    switch (e.key) {
      case 'ArrowDown': r = Math.min(rows.length - 1, r + 1); break;
      case 'ArrowUp': r = Math.max(0, r - 1); break;
      case 'PageDown': r = Math.min(rows.length - 1, r + page); break;
      case 'PageUp': r = Math.max(0, r - page); break;
      case 'Home': r = 0; break;
      case 'End': r = rows.length - 1; break;
      case 'ArrowRight':
        if (kind[i] === FOLDER && !expanded[i]) toggle(i, true);
        else if (kind[i] === FOLDER && count[i]) r += 1;
        break;
      case 'ArrowLeft':
        if (kind[i] === FOLDER && expanded[i] && i !== 0) toggle(i, false);
        else if (parent[i] >= 0) r = rowOf(parent[i]);
        break;
      case 'Enter': toggle(i, !expanded[i]); break;
      case '*': expandAll(i); return;
      default: return;
    }
    e.preventDefault();
    select(rows[r]);
    tree.show(r);
  });
  $('expand-all').addEventListener('click', () => expandAll(kind[selected] === FOLDER ? selected : 0));
  $('collapse-all').addEventListener('click', () => {
    expanded.fill(0);
    expanded[0] = 1;
    rebuild();
    select(selected > 0 && parent[selected] === 0 ? selected : 0);
    tree.show(Math.max(0, rowOf(selected)));
  });

  // Sorting by the column heads; a folder's own choice in the details wins.
  function showSort() {
    for (const b of document.querySelectorAll('#tree-cols button')) {
      const on = b.dataset.sort === sort.key;
      b.classList.toggle('on', on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    $('sort-note').textContent = 'sorted by ' + sort.key + (sort.desc ? ', descending' : '');
  }
  $('tree-cols').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    const key = b.dataset.sort;
    sort.desc = key === sort.key ? !sort.desc : key !== 'name';
    sort.key = key;
    showSort();
    rebuild();
    tree.show(Math.max(0, rowOf(selected)));
  });
  $('folder-sort').addEventListener('change', () => {
    const f = kind[selected] === FOLDER ? selected : parent[selected];
    const v = $('folder-sort').value;
    if (v) folderSort.set(f, v); else folderSort.delete(f);
    rebuild();
    tree.show(Math.max(0, rowOf(selected)));
  });
  if (otherTimes) {
    const choose = document.createElement('select');
    choose.setAttribute('aria-label', 'Date shown');
    for (const k of ['modified', data.otherDate]) {
      const o = document.createElement('option');
      o.value = o.textContent = k;
      choose.append(o);
    }
    choose.addEventListener('change', () => {
      dateKind = choose.value;
      $('date-col').textContent = dateKind[0].toUpperCase() + dateKind.slice(1);
      rebuild();
      results.render();
    });
    $('sort-note').before(choose);
  }

  // The selected entry: path, facts, and the picture of its folder.
  function select(i) {
    selected = i;
    tree.render();
    const crumbs = $('crumbs');
    crumbs.textContent = '';
    const chain = [];
    for (let a = i; a >= 0; a = parent[a]) chain.push(a);
    chain.reverse().forEach((a, k) => {
      if (k) crumbs.append(span('sep', '/'));
      const link = document.createElement('a');
      link.textContent = shown(nameOf(a));
      link.addEventListener('click', () => openAt(a));
      crumbs.append(link);
    });
    const facts = $('facts');
    facts.textContent = '';
    const fact = (label, value) => {
      if (value === '' || value === undefined) return;
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.textContent = value;
      facts.append(dt, dd);
    };
    fact('Name', shown(nameOf(i)));
    if (rawBytes[i] !== undefined) fact('Name bytes', rawBytes[i].replace(/(..)(?!$)/g, '$1 ') + ' (not UTF-8)');
    fact('Kind', kind[i] === FOLDER ? 'folder' : kind[i] === OTHER ? 'other' : 'file');
    const s = sizeOf(i);
    fact(kind[i] === FOLDER ? 'Total size' : 'Size', s === s ? grouped(s) + ' bytes (' + humanSize(s) + ')' : 'not known');
    if (kind[i] === FOLDER) {
      fact('Contents', contents(i));
      fact('Entries here', grouped(count[i]));
    }
    const iso = (ms) => (ms === ms ? dateText(ms) + '  (' + new Date(ms).toISOString().replace('.000', '') + ')' : '');
    fact('Modified', iso(mtime(i)));
    if (otherTimes) fact(data.otherDate[0].toUpperCase() + data.otherDate.slice(1), iso(otime(i)));
    const f = kind[i] === FOLDER ? i : parent[i];
    $('folder-sort').value = folderSort.get(f) || '';
    drawMap(f, i);
  }
  function copyText(text) {
    const done = () => { $('copy').textContent = 'Copied'; setTimeout(() => { $('copy').textContent = 'Copy path'; }, 1200); };
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
      done();
    };
    if (navigator.clipboard && window.isSecureContext) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }
  $('copy').addEventListener('click', () => copyText(pathOf(selected)));

  // The treemap: the folder's entries as tiles by size, one level inside the larger folders.
  const canvas = $('map');
  let mapFolder = 0;
  let mapMark = -1;
  let tiles = []; // [x, y, w, h, entry], outer tiles first
  function squarify(items, x, y, w, h, out) {
    let total = 0;
    for (const it of items) total += it[1];
    if (!(total > 0) || w < 1 || h < 1) return;
    const scale = (w * h) / total;
    let start = 0;
    while (start < items.length) {
      const side = Math.min(w, h);
      let end = start, sum = 0, worst = Infinity;
      while (end < items.length) {
        const v = items[end][1] * scale;
        const s = sum + v;
        const big = items[start][1] * scale;
        const next = Math.max((side * side * big) / (s * s), (s * s) / (side * side * v));
        if (next > worst) break;
        worst = next;
        sum = s;
        end++;
      }
      const thick = sum / side;
      let at = 0;
      for (let k = start; k < end; k++) {
        const len = (items[k][1] * scale) / thick;
        if (w >= h) out.push([x, y + at, thick, len, items[k][0]]);
        else out.push([x + at, y, len, thick, items[k][0]]);
        at += len;
      }
      if (w >= h) { x += thick; w -= thick; } else { y += thick; h -= thick; }
      start = end;
    }
  }
  function sizedChildren(f, limit) {
    const items = [];
    for (let c = first[f], end = first[f] + count[f]; c < end; c++) {
      const s = sizeOf(c);
      if (s > 0) items.push([c, s]);
    }
    items.sort((a, b) => b[1] - a[1]);
    return items.slice(0, limit);
  }
  function drawMap(f, mark) {
    mapFolder = f;
    mapMark = mark;
    $('map-title').textContent = shown(pathOf(f)) + ' \u2014 ' + humanSize(bytes[f]);
    $('map-up').disabled = f === 0;
    const dpr = window.devicePixelRatio || 1;
    const w = canvas.clientWidth, h = canvas.clientHeight;
    canvas.width = Math.max(1, Math.round(w * dpr));
    canvas.height = Math.max(1, Math.round(h * dpr));
    const g = canvas.getContext('2d');
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, w, h);
    const css = getComputedStyle(document.documentElement);
    const colors = new Map();
    const color = (name) => {
      let c = colors.get(name);
      if (c === undefined) colors.set(name, (c = css.getPropertyValue('--map-' + name).trim()));
      return c;
    };
    tiles = [];
    const font = (px) => px + 'px system-ui, "DejaVu Sans", sans-serif';
    g.textBaseline = 'top';
    g.lineWidth = 1;
    // Folders hold their own entries, a few levels deep, below a strip with their name.
    const level = (folder, x, y, w, h, depthLeft) => {
      const placed = [];
      squarify(sizedChildren(folder, depthLeft === 3 ? 400 : 150), x, y, w, h, placed);
      for (const t of placed) {
        const [tx, ty, tw, th, e] = t;
        tiles.push(t);
        g.fillStyle = color(groupOf(e));
        g.fillRect(tx, ty, tw, th);
        g.strokeStyle = color('line');
        g.strokeRect(tx + 0.5, ty + 0.5, tw - 1, th - 1);
        let strip = 0;
        if (tw > 30 && th > 14) {
          g.save();
          g.beginPath();
          g.rect(tx, ty, tw, th);
          g.clip();
          g.fillStyle = color('text');
          g.font = font(11);
          g.fillText(shown(nameOf(e)) + '  ' + humanSize(sizeOf(e)), tx + 3, ty + 2);
          g.restore();
          strip = 15;
        }
        if (kind[e] === FOLDER && depthLeft > 1 && tw > 24 && th > strip + 12)
          level(e, tx + 2, ty + strip, tw - 4, th - strip - 2, depthLeft - 1);
        if (e === mark) {
          g.strokeStyle = css.getPropertyValue('--accent').trim();
          g.lineWidth = 3;
          g.strokeRect(tx + 1.5, ty + 1.5, tw - 3, th - 3);
          g.lineWidth = 1;
        }
      }
      return placed.length;
    };
    const drawn = level(f, 0, 0, w, h, 3);
    if (!drawn) {
      g.fillStyle = color('text');
      g.font = font(12);
      g.fillText('Nothing here takes space.', 10, 10);
    }
  }
  function tileAt(e) {
    const box = canvas.getBoundingClientRect();
    const x = e.clientX - box.left, y = e.clientY - box.top;
    let hit = -1;
    for (const t of tiles) if (x >= t[0] && y >= t[1] && x < t[0] + t[2] && y < t[1] + t[3]) hit = t[4];
    return hit;
  }
  canvas.addEventListener('click', (e) => {
    const hit = tileAt(e);
    if (hit >= 0) openAt(hit, true);
  });
  canvas.addEventListener('mousemove', (e) => {
    const hit = tileAt(e);
    $('map-tip').textContent = hit >= 0 ? shown(nameOf(hit)) + '  ' + humanSize(sizeOf(hit)) : '';
  });
  $('map-up').addEventListener('click', () => { if (mapFolder > 0) openAt(parent[mapFolder]); });
  new ResizeObserver(() => drawMap(mapFolder, mapMark)).observe(canvas);

  // Search: every name holding the text, or matching the glob, over the whole tree.
  let lowerNames = null; // names in lower case, false when that changes their lengths
  const isGlob = (q) => /[*?[]/.test(q);
  function globSource(g) {
    let s = '';
    for (let k = 0; k < g.length; k++) {
      const c = g[k];
      if (c === '*') s += '[^/]*';
      else if (c === '?') s += '[^/]';
      else if (c === '[' && g.indexOf(']', k + 2) > 0) {
        const end = g.indexOf(']', k + 2);
        let body = g.slice(k + 1, end);
        const negate = body[0] === '!' || body[0] === '^';
        if (negate) body = body.slice(1);
        body = body.replace(/[\\\]\[^\/]/g, '\\$&');
        s += negate ? '[^/' + body + ']' : '(?!/)[' + body + ']';
        k = end;
      } else s += c.replace(/[.*+?^${}()|[\]\\\/]/g, '\\$&');
    }
    return s;
  }
  // Names in lower case, made when the page is idle after its first view; false when lower
  // case changes their lengths (the offsets would no longer fit).
  function lowered() {
    if (lowerNames === null) {
      const l = names.toLowerCase();
      lowerNames = l.length === names.length ? l : false;
    }
    return lowerNames;
  }
  // The longest run of plain characters in a glob: every match holds it.
  function globLiteral(g) {
    let best = '', run = '';
    for (let k = 0; k < g.length; k++) {
      const c = g[k];
      if (c === '*' || c === '?' || (c === '[' && g.indexOf(']', k + 2) > 0)) {
        if (run.length > best.length) best = run;
        run = '';
        if (c === '[') k = g.indexOf(']', k + 2);
      } else run += c;
    }
    return run.length > best.length ? run : best;
  }
  // Matches go into two buffers kept from one search to the next: a search that finds half a
  // million names then allocates nothing per match.
  let outBuf = null, hitBuf = null;
  function matchNames(q, matchCase) {
    if (q.includes('/')) return matchPaths(q, matchCase);
    if (!outBuf) { outBuf = new Int32Array(N); hitBuf = new Int32Array(N); }
    let n = 0;
    const out = { push(i) { outBuf[n++] = i; } };
    const done = (withHits) => [outBuf.slice(0, n), withHits ? hitBuf.slice(0, n) : null];
    // Case-blind without a lower-case copy only when lower case would move the offsets.
    const blind = !matchCase && !lowered();
    let hay = names, needle = q;
    if (!matchCase && !blind) {
      hay = lowerNames;
      needle = q.toLowerCase();
    }
    if (isGlob(q)) {
      // Anchored at each candidate name's start; candidates hold the glob's longest literal.
      const re = new RegExp(globSource(needle) + '(?=/|$)', blind ? 'yi' : 'y');
      const literal = blind ? '' : globLiteral(needle);
      if (literal) {
        let i = 0;
        for (let pos = hay.indexOf(literal); pos >= 0; pos = hay.indexOf(literal, nameAt[i + 1])) {
          while (nameAt[i + 1] <= pos) i++;
          re.lastIndex = nameAt[i];
          if (i > 0 && re.test(hay)) out.push(i);
        }
      } else {
        for (let i = 1; i < N; i++) {
          re.lastIndex = nameAt[i];
          if (re.test(hay)) out.push(i);
        }
      }
      return done(false);
    }
    if (blind) {
      needle = q.toLowerCase();
      for (let i = 1; i < N; i++) {
        const at = nameOf(i).toLowerCase().indexOf(needle);
        if (at >= 0) { outBuf[n] = i; hitBuf[n++] = at; }
      }
      return done(true);
    }
    let i = 0;
    for (let pos = hay.indexOf(needle); pos >= 0; pos = hay.indexOf(needle, nameAt[i + 1])) {
      while (nameAt[i + 1] <= pos) i++;
      outBuf[n] = i;
      hitBuf[n++] = pos - nameAt[i];
    }
    return done(true);
  }
  // A query with "/" looks at paths below the root: its last part is matched against the
  // entry's name and each part before it against the folder above, the parts between whole
  // names, the first the end of its folder's name and the last the start of the entry's (a glob
  // part always a whole name). A leading "/" starts at the top of the tree; a trailing "/" asks
  // for folders. The entries are those whose name matches the last part, so "src/ma" finds
  // src/main.c but nothing below src/main.
  function matchPaths(q, matchCase) {
    const anchored = q.startsWith('/');
    const folders = q.endsWith('/') && q.length > 1;
    const parts = q.slice(anchored ? 1 : 0, folders ? -1 : undefined).split('/');
    const last = parts.length - 1;
    // Each part's test of entry i, on the names in place (no text made per entry) unless lower
    // case would move their offsets.
    const blind = !matchCase && !lowered();
    const hay = matchCase ? names : lowerNames;
    const tests = parts.map((part, k) => {
      const fromStart = k > 0 || anchored, toEnd = k < last || folders;
      if (isGlob(part)) {
        const re = new RegExp('^' + globSource(part) + '$', matchCase ? '' : 'i');
        return (i) => re.test(nameOf(i));
      }
      const p = matchCase ? part : part.toLowerCase();
      if (blind) {
        const has = (n) => (fromStart && toEnd ? n === p : fromStart ? n.startsWith(p) :
          toEnd ? n.endsWith(p) : n.includes(p));
        return (i) => has(nameOf(i).toLowerCase());
      }
      if (fromStart && toEnd) {
        return (i) => nameAt[i + 1] - 1 - nameAt[i] === p.length && hay.startsWith(p, nameAt[i]);
      }
      if (fromStart) return (i) => nameAt[i + 1] - 1 - nameAt[i] >= p.length && hay.startsWith(p, nameAt[i]);
      if (toEnd) return (i) => nameAt[i + 1] - 1 - nameAt[i] >= p.length && hay.endsWith(p, nameAt[i + 1] - 1);
      return (i) => (matchCase ? nameOf(i) : nameOf(i).toLowerCase()).includes(p);
    });
    // Candidates from the name search of the last part, then each checked up its folders.
    let candidates;
    if (parts[last] && !(isGlob(parts[last]) && /^\*+$/.test(parts[last]))) {
      candidates = matchNames(parts[last], matchCase)[0];
    } else {
      candidates = new Int32Array(N - 1);
      for (let i = 1; i < N; i++) candidates[i - 1] = i;
    }
    const out = [];
    for (const i of candidates) {
      if ((folders && kind[i] !== FOLDER) || !tests[last](i)) continue;
      let a = parent[i], k = last - 1;
      for (; k >= 0 && a > 0 && tests[k](a); k--) a = parent[a];
      if (k < 0 && (!anchored || a === 0)) out.push(i);
    }
    return [Int32Array.from(out), null];
  }
  const UNITS = { '': 1, b: 1, k: 1024, kb: 1024, m: 1 << 20, mb: 1 << 20, g: 1 << 30, gb: 1 << 30, t: 2 ** 40, tb: 2 ** 40 };
  function parseSize(text) {
    const m = /^\s*([\d.]+)\s*([a-z]*)\s*$/i.exec(text);
    if (!text.trim()) return NaN;
    if (!m || UNITS[m[2].toLowerCase()] === undefined) return null;
    return parseFloat(m[1]) * UNITS[m[2].toLowerCase()];
  }
  function dayStart(text, end) {
    if (!text) return NaN;
    const [y, mo, d] = text.split('-').map(Number);
    return new Date(y, mo - 1, d + (end ? 1 : 0)).getTime() - (end ? 1 : 0);
  }
  let found = [];
  let foundHits = null;
  let lastSearchMs = 0;
  const results = VirtualList($('results'), (row, r) => {
    const i = found[r];
    const [c0, size, date, inf] = cells(row);
    row.className = 'row ' + (kind[i] === FOLDER ? 'folder' : 'file') + (i === selected ? ' sel' : '');
    row.setAttribute('role', 'option');
    c0.children[0].textContent = '';
    putName(c0.children[2], nameOf(i), foundHits ? [foundHits[r], foundHits[r] + queryLength] : null);
    c0.children[3].textContent = shown(pathOf(i));
    size.textContent = humanSize(sizeOf(i));
    date.textContent = dateText(dateOf(i));
    inf.textContent = shown(nameOf(parent[i]));
  });
  let queryLength = 0;
  function search() {
    const t0 = performance.now();
    const q = $('q').value;
    const status = $('status');
    status.classList.remove('bad');
    const min = parseSize($('size-min').value), max = parseSize($('size-max').value);
    if (min === null || max === null) {
      status.textContent = 'sizes: a number with B, K, M, G or T';
      status.classList.add('bad');
      return;
    }
    const from = dayStart($('date-from').value, false), to = dayStart($('date-to').value, true);
    const type = $('type').value;
    const filtered = min === min || max === max || from === from || to === to || type !== '';
    if (!q && !filtered) {
      $('results-box').classList.remove('on');
      status.textContent = '';
      found = [];
      results.setCount(0);
      return;
    }
    let list, hits = null;
    if (q) {
      try {
        [list, hits] = matchNames(q, $('case').checked);
      } catch (e) {
        status.textContent = 'not a pattern: ' + e.message;
        status.classList.add('bad');
        return;
      }
    } else {
      list = new Array(N - 1);
      for (let i = 1; i < N; i++) list[i - 1] = i;
    }
    if (filtered) {
      const keep = [], keepHits = [];
      for (let k = 0; k < list.length; k++) {
        const i = list[k];
        if (type && (type === 'file' ? kind[i] === FOLDER : groupOf(i) !== type)) continue;
        const s = sizeOf(i);
        if ((min === min && !(s >= min)) || (max === max && !(s <= max))) continue;
        const t = dateOf(i);
        if ((from === from && !(t >= from)) || (to === to && !(t <= to))) continue;
        keep.push(i);
        if (hits) keepHits.push(hits[k]);
      }
      list = keep;
      if (hits) hits = keepHits;
    }
    found = list;
    foundHits = hits;
    queryLength = q.length;
    $('results-box').classList.add('on');
    results.setCount(found.length);
    $('results').scrollTop = 0;
    results.render();
    lastSearchMs = performance.now() - t0;
    status.textContent = grouped(found.length) + (found.length === 1 ? ' match' : ' matches') +
      ' (' + Math.round(lastSearchMs) + ' ms)';
  }
  for (const id of ['q', 'size-min', 'size-max', 'date-from', 'date-to']) $(id).addEventListener('input', search);
  for (const id of ['case', 'type']) $(id).addEventListener('change', search);
  let resultRow = -1;
  $('results').addEventListener('click', (e) => {
    const r = results.rowAt(e);
    if (r < 0) return;
    resultRow = r;
    openAt(found[r]);
    results.render();
  });
  $('results').addEventListener('keydown', (e) => {
    if (!found.length) return;
    if (e.key === 'ArrowDown') resultRow = Math.min(found.length - 1, resultRow + 1);
    else if (e.key === 'ArrowUp') resultRow = Math.max(0, resultRow - 1);
    else if (e.key === 'Home') resultRow = 0;
    else if (e.key === 'End') resultRow = found.length - 1;
    else if (e.key !== 'Enter') return;
    e.preventDefault();
    resultRow = Math.max(0, resultRow);
    openAt(found[resultRow]);
    results.show(resultRow);
  });
  $('q').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && found.length) { resultRow = 0; openAt(found[0]); results.render(); }
    if (e.key === 'ArrowDown' && found.length) { e.preventDefault(); $('results').focus(); }
  });

  // Light and dark: the system's choice until the button is pressed.
  const media = window.matchMedia('(prefers-color-scheme: dark)');
  let theme = null;
  try { theme = localStorage.getItem('ornivo-theme'); } catch (e) { /* storage may be off for files */ }
  function applyTheme() {
    if (theme) document.documentElement.dataset.theme = theme;
    else delete document.documentElement.dataset.theme;
    const dark = theme ? theme === 'dark' : media.matches;
    $('theme').textContent = dark ? 'Light' : 'Dark';
    $('theme').setAttribute('aria-label', dark ? 'Switch to light' : 'Switch to dark');
    drawMap(mapFolder, mapMark);
  }
  $('theme').addEventListener('click', () => {
    const dark = theme ? theme === 'dark' : media.matches;
    theme = dark ? 'light' : 'dark';
    try { localStorage.setItem('ornivo-theme', theme); } catch (e) { /* kept for this view only */ }
    applyTheme();
  });
  media.addEventListener('change', applyTheme);

  // The header.
  $('root-name').textContent = shown(data.root);
  document.title = shown(data.root) + ' \u2014 Ornivo';
  const meta = ['written ' + data.written, contents(0) + ', ' + humanSize(bytes[0])];
  if (data.options) meta.push('options: ' + data.options);
  meta.push('Ornivo ' + data.version);
  $('meta').textContent = meta.join(' \u00B7 ');
  for (const [group] of data.groups || []) {
    const o = document.createElement('option');
    o.value = o.textContent = group;
    $('type').append(o);
  }
  const o = document.createElement('option');
  o.value = 'other';
  o.textContent = 'other files';
  $('type').append(o);
  showSort();
  rebuild();
  applyTheme();
  select(0);
  document.documentElement.dataset.ready = 'true';
  (window.requestIdleCallback || setTimeout)(lowered);
  performance.mark('ornivo-ready'); // for the benchmark: from the start of loading to here
})();
