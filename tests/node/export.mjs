// Reads a database with mdb-reader, an independent reader, for the tests.
//   node export.mjs FILE          one JSON line: {"tables": [...], "password": ..., "created": ...}
//   node export.mjs FILE TABLE    the table's rows as JSON lines, keys in column order
// Values: text and numbers as JSON, null as null, binary data as base64, dates as
// "YYYY-MM-DDTHH:MM:SS.mmm".
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function plain(value) {
    if (value === null || value === undefined) return null;
    if (Buffer.isBuffer(value)) return value.toString("base64");
    if (value instanceof Date) return value.toISOString().replace("Z", "");
    if (typeof value === "bigint") return value.toString();
    return value;
}

const [file, tableName] = process.argv.slice(2);
if (!file) {
    process.stderr.write("usage: node export.mjs FILE [TABLE]\n");
    process.exit(2);
}
try {
    const reader = new MDBReader(readFileSync(file));
    if (tableName === undefined) {
        const created = reader.getCreationDate();
        process.stdout.write(
            JSON.stringify({
                tables: reader.getTableNames(),
                systemTables: reader.getTableNames({ normalTables: false, systemTables: true }),
                password: reader.getPassword(),
                created: created ? created.toISOString() : null,
                sortOrder: reader.getDefaultSortOrder(),
            }) + "\n",
        );
    } else {
        const table = reader.getTable(tableName);
        const names = table.getColumnNames();
        const out = [];
        for (const row of table.getData()) {
            const object = {};
            for (const name of names) object[name] = plain(row[name]);
            out.push(JSON.stringify(object));
            if (out.length >= 4096) {
                process.stdout.write(out.join("\n") + "\n");
                out.length = 0;
            }
        }
        if (out.length) process.stdout.write(out.join("\n") + "\n");
    }
} catch (e) {
    process.stderr.write(`export.mjs: ${e.message}\n`);
    process.exit(1);
}
