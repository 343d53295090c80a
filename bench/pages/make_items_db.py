# Makes the database of the database page benchmark: the table "item" of
# 1000 rows (id, name), each name holding "<" and "&".
#   python3 make_items_db.py DATABASE
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
db.execute("drop table if exists item")
db.execute("create table item (id integer primary key, name varchar(40))")
db.executemany("insert into item values (?, ?)", [(i, f"Item <{i}> & co") for i in range(1, 1001)])
db.commit()
