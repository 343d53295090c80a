<?php
// ITEMS_DB stands for the database's path and KEEP_CONNECTION for true or false,
// put in by bench/db_page_peers.sh.
require_once __DIR__ . '/catalog_row.php';
$db = new PDO('sqlite:ITEMS_DB', null, null, [PDO::ATTR_PERSISTENT => KEEP_CONNECTION]);
$rows = $db->query('select id, name from item order by id limit 100');
include __DIR__ . '/catalog_header.php';
?>

<table>
<?php foreach ($rows as $row) { if ($row['id'] % 3 == 0) { catalog_row($row['id'], $row['name'], 'third'); } else { catalog_row($row['id'], $row['name'], 'plain'); } } ?></table>
<?php include __DIR__ . '/catalog_footer.php';
