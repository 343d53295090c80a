<?php
// ITEMS_DB stands for the database's path and KEEP_CONNECTION for true or false,
// put in by bench/db_page_peers.sh.
$db = new PDO('sqlite:ITEMS_DB', null, null, [PDO::ATTR_PERSISTENT => KEEP_CONNECTION]);
$rows = $db->query('select id, name from item order by id limit 100');
?>
<table>
<?php foreach ($rows as $row) { ?><tr><td><?= htmlspecialchars($row['id']) ?></td><td><?= htmlspecialchars($row['name']) ?></td></tr>
<?php } ?></table>
