#!/usr/bin/env python3
"""Builds the read-only game-data databases, one per protocol build and locale, from the
trimmed rows in source/. Run by the build; the databases are never committed.

Usage: make_dbc.py SOURCE_DIR OUTPUT_DIR
Writes OUTPUT_DIR/<build>_<locale>.db for builds 8606 and 12340 and locales en_US and ru_RU.
"""

import csv
import os
import sqlite3
import sys
from pathlib import Path

BUILDS = ("8606", "12340")
LOCALES = ("en_US", "ru_RU")


def read_rows(source_dir, table):
    with open(source_dir / f"{table}.csv", encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


def rows_of(rows, build):
    """The rows that a build has."""
    return [r for r in rows if build in r["builds"].split()]


def text_or_null(value):
    return value if value != "" else None


def check_unique(table, build, rows, key):
    ids = [int(r[key]) for r in rows]
    if len(ids) != len(set(ids)):
        sys.exit(f"{table}: an id appears twice for build {build}")


def build_database(path, sources, build, locale):
    db = sqlite3.connect(path)
    with db:
        db.execute("CREATE TABLE ServerMessages (id INTEGER NOT NULL PRIMARY KEY,"
                   " message TEXT NOT NULL)")
        rows = rows_of(sources["ServerMessages"], build)
        check_unique("ServerMessages", build, rows, "id")
        db.executemany("INSERT INTO ServerMessages VALUES (?, ?)",
                       [(int(r["id"]), r[f"message_{locale}"]) for r in rows])

        # Build 8606's race table has no faction column; the client supplies it.
        with_alliance = build != "8606"
        db.execute(
            "CREATE TABLE ChrRaces (race_id INTEGER NOT NULL PRIMARY KEY,"
            " flags INTEGER NOT NULL, faction_id INTEGER NOT NULL,"
            " exploration_sound_id INTEGER NOT NULL, display_id_male INTEGER NOT NULL,"
            " display_id_female INTEGER NOT NULL, client_prefix TEXT NOT NULL,"
            " base_lang INTEGER NOT NULL, creature_type INTEGER NOT NULL,"
            " res_sickness_spell_id INTEGER NOT NULL, splash_sound_id INTEGER NOT NULL,"
            " client_file TEXT NOT NULL, cinematic_seq_id INTEGER NOT NULL,"
            + (" alliance INTEGER NOT NULL," if with_alliance else "")
            + " name TEXT NOT NULL, name_female TEXT, name_neutral TEXT,"
            " expansion INTEGER NOT NULL)")
        rows = rows_of(sources["ChrRaces"], build)
        check_unique("ChrRaces", build, rows, "race_id")
        values = []
        for r in rows:
            numbers = [int(r[c]) for c in ("race_id", "flags", "faction_id",
                                           "exploration_sound_id", "display_id_male",
                                           "display_id_female")]
            row = numbers + [r["client_prefix"]]
            row += [int(r[c]) for c in ("base_lang", "creature_type", "res_sickness_spell_id",
                                        "splash_sound_id")]
            row += [r["client_file"], int(r["cinematic_seq_id"])]
            if with_alliance:
                row.append(int(r["alliance"]))
            if locale == "ru_RU":
                row += [r["name_ru_RU"], text_or_null(r["name_female_ru_RU"]),
                        text_or_null(r["name_neutral_ru_RU"])]
            else:
                # The only English race name the exports hold is the client's file name.
                row += [r["client_file"], None, None]
            row.append(int(r["expansion"]))
            values.append(row)
        db.executemany(f"INSERT INTO ChrRaces VALUES ({', '.join('?' * len(values[0]))})",
                       values)

        db.execute("CREATE TABLE ChatChannels (id INTEGER NOT NULL PRIMARY KEY,"
                   " flags INTEGER NOT NULL, name TEXT NOT NULL, name_short TEXT NOT NULL)")
        rows = rows_of(sources["ChatChannels"], build)
        check_unique("ChatChannels", build, rows, "id")
        db.executemany("INSERT INTO ChatChannels VALUES (?, ?, ?, ?)",
                       [(int(r["id"]), int(r["flags"]), r[f"name_{locale}"],
                         r[f"name_short_{locale}"]) for r in rows])

        numeric = ("id", "continent_id", "parent_area_id", "area_bit", "flags", "sound_provider",
                   "sound_provider_underwater", "ambience_id", "zone_music", "intro_sound",
                   "exploration_level")
        db.execute("CREATE TABLE AreaTable ("
                   + ", ".join(f"{c} INTEGER NOT NULL" + (" PRIMARY KEY" if c == "id" else "")
                               for c in numeric)
                   + ", area_name TEXT NOT NULL)")
        rows = rows_of(sources["AreaTable"], build)
        check_unique("AreaTable", build, rows, "id")
        values = []
        for r in rows:
            name = r[f"area_name_{locale}"]
            # Area names become channel names through a "%s" template: they must be there and
            # must not look like templates themselves.
            if name == "" or "%" in name:
                sys.exit(f"AreaTable: bad {locale} name for area {r['id']}: {name!r}")
            values.append([int(r[c]) for c in numeric] + [name])
        db.executemany(f"INSERT INTO AreaTable VALUES ({', '.join('?' * len(values[0]))})",
                       values)
    db.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source_dir, output_dir = Path(sys.argv[1]), Path(sys.argv[2])
    output_dir.mkdir(parents=True, exist_ok=True)
    sources = {t: read_rows(source_dir, t)
               for t in ("ServerMessages", "ChrRaces", "ChatChannels", "AreaTable")}
    for build in BUILDS:
        for locale in LOCALES:
            target = output_dir / f"{build}_{locale}.db"
            # Written aside and moved in place, so an interrupted build never leaves a
            # half-written database that looks up to date.
            partial = target.with_name(target.name + ".partial")
            if partial.exists():
                partial.unlink()
            build_database(partial, sources, build, locale)
            os.replace(partial, target)


if __name__ == "__main__":
    main()
