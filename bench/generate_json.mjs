// Writes a JSON document of mixed records to standard output: objects, arrays, strings, numbers, Booleans and
// nulls, the same on every run, as large as fits in the byte limit given (default 4 MiB).
const limit = Number(process.argv[2] || 4 * 1024 * 1024);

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

const parts = [];
let size = 2;
for (let id = 0; ; id++) {
    const text = JSON.stringify(record(id));
    const bytes = Buffer.byteLength(text) + 2;
    if (size + bytes > limit) break;
    parts.push(text);
    size += bytes;
}
process.stdout.write("[\n" + parts.join(",\n") + "\n]");
process.stderr.write(`${parts.length} records, ${size} bytes\n`);
