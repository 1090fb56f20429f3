"""The inserts bench_ledgerwrite makes, through Python's sqlite3: the same rows (read from a
JSON Lines file first, not timed), the same statement, the same transactions and pragmas.

    python3 sqlite3_inserts.py LEDGER ROWS.jsonl GROUP
Prints the seconds the inserts took.
"""
import json
import sqlite3
import sys
import time

COLUMNS = ("time_utc, utc_offset_s, tool_version, station, operator_name, command, "
           "profile_name, profile_sha256, serial, system_path, values_before, values_sent, "
           "values_read_back, calibration_coefficient, shunt_current, resistance, result, message, row_id")


def main():
    ledger, rows_file, group = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(rows_file, encoding="utf-8") as f:
        rows = [tuple(json.loads(line)) for line in f]
    db = sqlite3.connect(ledger, isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = FULL")
    sql = "INSERT INTO ledger_records (%s) VALUES (%s)" % (COLUMNS, ", ".join("?" * 19))
    start = time.perf_counter()
    for i in range(0, len(rows), group):
        db.execute("BEGIN IMMEDIATE")
        for row in rows[i:i + group]:
            db.execute(sql, row)
        db.execute("COMMIT")
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
