// Writes one JSON document of the performance suite to standard output, the same on every run:
//   records  mixed records (objects, arrays, strings, numbers, Booleans, nulls) filling 4 MiB
//   numbers  one array of numbers filling 4 MiB
//   strings  an array of long strings filling 4 MiB
//   deep     1 MB of records nested 200 levels deep
//   key      a key of 2 MiB over an array of 900,000 values
// Usage: node make_document.mjs SHAPE [BYTES, default 4 MiB, for records, numbers and strings]
const shape = process.argv[2];
const limit = Number(process.argv[3] || 4 * 1024 * 1024);

let state = 12345;
function random() {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
    "kilo", "lima", "mike", "november", "oscar", "papa", "québec", "東京", "Zürich", "naïve"];

function record(id) {
    return {
        id,
        uuid: `${(random() * 1e9).toFixed(0)}-${(random() * 1e9).toFixed(0)}`,
        name: `${pick(words)} ${pick(words)}`,
        email: `${pick(words)}.${id}@example.com`,
        active: random() < 0.5,
        score: Math.round(random() * 100000) / 1000,
        balance: Math.round((random() - 0.5) * 1e8),
        tags: Array.from({ length: 1 + Math.floor(random() * 4) }, () => pick(words)),
        address: { street: `${Math.floor(random() * 999)} ${pick(words)} Street`, city: pick(words), zip: null },
        manager: random() < 0.3 ? null : { id: Math.floor(random() * 1000), name: pick(words) },
        history: Array.from({ length: Math.floor(random() * 3) }, (_, i) => ({ step: i, ok: random() < 0.8 })),
        url: random() < 0.2 ? `https://example.com/${id}` : null,
    };
}

// One level of a deep record, holding the next level under "next".
function chain(levels) {
    let value = { end: true };
    for (let level = levels - 1; level >= 0; level--) {
        value = { level, name: pick(words), tags: [pick(words), level], next: value };
    }
    return value;
}

// A JSON array of the items that `make` gives, as many as fit in `size` bytes.
function array(make, size) {
    const parts = [];
    let total = 2;
    for (let index = 0; ; index++) {
        const text = JSON.stringify(make(index));
        if (total + text.length + 1 > size) break;
        parts.push(text);
        total += Buffer.byteLength(text) + 1;
    }
    return "[" + parts.join(",") + "]";
}

const makers = {
    records: () => array(record, limit),
    numbers: () => array(() => (random() < 0.5 ? Math.floor(random() * 100000) : Math.round(random() * 1e6) / 1e3), limit),
    strings: () => array(() => Array.from({ length: 16000 }, () => pick(words)).join(" "), limit),
    deep: () => array(() => chain(200), 1000000),
    key: () => `{"${"k".repeat(2 * 1024 * 1024)}":[${Array(900000).fill(0).join(",")}]}`,
};
if (!makers[shape]) {
    process.stderr.write(`usage: node make_document.mjs ${Object.keys(makers).join("|")}\n`);
    process.exit(2);
}
process.stdout.write(makers[shape]());
