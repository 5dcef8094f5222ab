#!/usr/bin/env python3
"""Cuts the game client's table exports down to the rows and columns the client reads.

Run by hand when the exports change; the build only reads the trimmed files it writes
(source/AreaTable.csv and source/ChrRaces.csv). ChatChannels.csv and ServerMessages.csv are kept
by hand: their English texts are not in the exports (see PROVENANCE.md).

Usage: trim_exports.py RU_EXPORT_DIR EN_EXPORT_DIR OUTPUT_DIR
"""

import csv
import sys
from pathlib import Path

# Build 8606 knows fewer races and zones; every id it knows has the same meaning in 12340.
RACES_8606 = set(range(1, 16)) | {18}
LAST_AREA_8606 = 4140

# Localised strings take 16 slots plus a mask; enUS is slot 0 and ruRU slot 8 of each block.
RU_SLOT = 8


def read_export(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return rows[1:]  # the first line lists field types, not names


def number(text):
    """Exports write flag fields as hexadecimal."""
    return int(text, 16) if text.lower().startswith("0x") else int(text)


def builds(in_8606):
    return "8606 12340" if in_8606 else "12340"


def write(path, header, rows):
    with open(path, "w", encoding="utf-8", newline="") as f:
        out = csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_NONNUMERIC)
        out.writerow(header)
        out.writerows(rows)


def trim_areas(ru_dir, en_dir, out_dir):
    ru = read_export(ru_dir / "AreaTable.dbc.csv")
    en = read_export(en_dir / "AreaTable.dbc.csv")
    if [r[0] for r in ru] != [r[0] for r in en]:
        sys.exit("AreaTable: the two exports list different ids")
    rows = []
    for r_ru, r_en in zip(ru, en):
        area_id = number(r_ru[0])
        numbers = [number(v) for v in r_ru[0:11]]
        if numbers != [number(v) for v in r_en[0:11]]:
            sys.exit(f"AreaTable: the exports differ on area {area_id}")
        # English names only from the enGB export's first slot (trailing blanks are the game's
        # own); its ruRU slot is partly another language, so Russian names come from the ruRU
        # export alone.
        rows.append([builds(area_id <= LAST_AREA_8606)] + numbers
                    + [r_en[11], r_ru[11 + RU_SLOT]])
    write(out_dir / "AreaTable.csv",
          ["builds", "id", "continent_id", "parent_area_id", "area_bit", "flags",
           "sound_provider", "sound_provider_underwater", "ambience_id", "zone_music",
           "intro_sound", "exploration_level", "area_name_en_US", "area_name_ru_RU"],
          rows)


def trim_races(ru_dir, out_dir):
    rows = []
    for r in read_export(ru_dir / "ChrRaces.dbc.csv"):
        race_id = number(r[0])
        rows.append([
            builds(race_id in RACES_8606), race_id,
            number(r[1]), number(r[2]), number(r[3]), number(r[4]), number(r[5]),
            r[6],  # client prefix
            number(r[7]), number(r[8]), number(r[9]), number(r[10]),
            r[11],  # client file name, the only English name in a ruRU export
            number(r[12]), number(r[13]), number(r[68]),
            r[14 + RU_SLOT], r[31 + RU_SLOT], r[48 + RU_SLOT],
        ])
    write(out_dir / "ChrRaces.csv",
          ["builds", "race_id", "flags", "faction_id", "exploration_sound_id",
           "display_id_male", "display_id_female", "client_prefix", "base_lang",
           "creature_type", "res_sickness_spell_id", "splash_sound_id", "client_file",
           "cinematic_seq_id", "alliance", "expansion", "name_ru_RU", "name_female_ru_RU",
           "name_neutral_ru_RU"],
          rows)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ru_dir, en_dir, out_dir = (Path(p) for p in sys.argv[1:])
    trim_areas(ru_dir, en_dir, out_dir)
    trim_races(ru_dir, out_dir)


if __name__ == "__main__":
    main()
